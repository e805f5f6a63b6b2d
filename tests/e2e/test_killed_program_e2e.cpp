// The real program killed (SIGKILL, as a crash ends it) while it holds a mouse
// button or types a Shift group through lent keycodes: X keeps what a dead XTest
// client held, so the guard process must let go of it and give the keycodes
// back. Read from the server: the pointer's button mask, the keys down and the
// whole keymap against the one before the program started.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <iostream>
#include <sstream>

#include "real_program.h"
#include "support/case_names.h"

// Xlib after Qt: its macros break Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vornic::testing {
namespace {

// The time that everything must be released within; the aim is 200 ms.
constexpr int kReleaseBoundMs = 5000;

// What the X server holds, read fresh each time (Xlib's own copy of the keymap lags).
class ServerHolds {
 public:
  ServerHolds() : display_(XOpenDisplay(nullptr)) {}
  ~ServerHolds() {
    if (display_) XCloseDisplay(display_);
  }
  ServerHolds(const ServerHolds&) = delete;
  ServerHolds& operator=(const ServerHolds&) = delete;
  bool ok() const { return display_ != nullptr; }

  std::vector<KeySym> keymap() const {
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display_, &first, &last);
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &per);
    std::vector<KeySym> all(syms, syms + (last - first + 1) * per);
    XFree(syms);
    return all;
  }
  std::vector<int> keysDown() const {
    char bits[32] = {};
    XQueryKeymap(display_, bits);
    std::vector<int> down;
    for (int i = 0; i < 256; ++i) {
      if ((bits[i / 8] >> (i % 8)) & 1) down.push_back(i);
    }
    return down;
  }
  unsigned buttonsDown() const {
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &x, &y, &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  }
  bool shiftDown() const {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const std::vector<int> down = keysDown();
    return std::find(down.begin(), down.end(), shift) != down.end();
  }

  // What is still held or changed, in words; empty when nothing is.
  std::string leftOver(const std::vector<KeySym>& keymapBefore) const {
    std::ostringstream out;
    if (const unsigned buttons = buttonsDown()) out << "button mask 0x" << std::hex << buttons << std::dec << "; ";
    for (const int key : keysDown()) out << "keycode " << key << " down; ";
    const std::vector<KeySym> now = keymap();
    for (std::size_t i = 0; i < now.size() && i < keymapBefore.size(); ++i) {
      if (now[i] != keymapBefore[i]) {
        const char* name = XKeysymToString(now[i]);
        out << "keymap entry " << i << " is " << (name ? name : "NoSymbol") << "; ";
      }
    }
    return out.str();
  }

 private:
  Display* display_;
};

// Guard processes in this test's process group (the program stays in it).
int guardsRunning() {
  int count = 0;
  const pid_t group = getpgrp();
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const int pid = entry.toInt(&number);
    if (!number) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "vornic-guard") continue;
    // An ended guard that nobody has reaped yet (a container's first process
    // may not) is not running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray fields = stat.readAll();
    const qsizetype state = fields.lastIndexOf(')') + 2;
    if (state < 2 || state >= fields.size() || fields[state] == 'Z') continue;
    if (getpgid(pid) == group) ++count;
  }
  return count;
}

struct KillCase {
  const char* what;
  // The steps of the stand-in user and controller (tests/support/standin_user.cpp).
  const char* steps;
  // What the X server must show held before the program is stopped.
  enum class Holding { LeftButton, ShiftWithLentKeycodes } holding;
  int signal;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

// 57 letters the us layout lacks, typed with Shift held: three batches of lent
// keycodes, 0.5 s apart, so Shift is held for about a second.
constexpr const char* kShiftGroupSteps =
    "set Text5 256; click Command10; wait 300; "
    "answer +(абвгдежзийклмнопрстуфхцчшщъыьэюяαβγδεζηθικλμνξοπρστυφχψω); wait 100; "
    "tick Check3; click Check5; wait 100; button 8 1";

const KillCase kKillCases[] = {
    {"killed holding the left button", "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGKILL},
    {"killed typing a Shift group of lent characters", kShiftGroupSteps, KillCase::Holding::ShiftWithLentKeycodes,
     SIGKILL},
    {"crashed holding the left button", "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGSEGV},
    // A clean end: the program lets go itself, and its guard does not stay.
    {"stopped holding the left button", "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGTERM},
};

class KilledProgram : public RealProgram, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledProgram, LeavesNothingHeldAndTheKeymapAsBefore) {
  const KillCase& c = GetParam();
  ServerHolds server;
  ASSERT_TRUE(server.ok());
  const std::vector<KeySym> keymapBefore = server.keymap();
  ASSERT_EQ(server.leftOver(keymapBefore), "") << "the display holds something before the test";
  ASSERT_EQ(guardsRunning(), 0) << "a guard of an earlier test is still running";

  startVornic({{"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
               {"VORNIC_STANDIN_SCRIPT", QString::fromUtf8(c.steps)},
               {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(guardsRunning(), 1) << "the program runs without its guard";

  const bool holding = QTest::qWaitFor(
      [&] {
        if (c.holding == KillCase::Holding::LeftButton) return (server.buttonsDown() & Button1Mask) != 0;
        return server.shiftDown() && server.keymap() != keymapBefore;
      },
      kProgramWaitMs * 2);
  ASSERT_TRUE(holding) << "the program never held what the case needs: " << vornic->output();

  ASSERT_EQ(::kill(static_cast<pid_t>(vornic->pid()), c.signal), 0);
  QElapsedTimer sinceKill;
  sinceKill.start();
  std::string left;
  const bool released = QTest::qWaitFor(
      [&] {
        left = server.leftOver(keymapBefore);
        return left.empty();
      },
      kReleaseBoundMs);
  const qint64 took = sinceKill.elapsed();
  std::cout << "[ MEASURED ] " << c.what << ": everything released " << took << " ms after the signal\n";
  RecordProperty("released_after_ms", static_cast<int>(took));
  EXPECT_TRUE(released) << "still held " << kReleaseBoundMs << " ms after the signal: " << left;

  EXPECT_TRUE(QTest::qWaitFor([] { return guardsRunning() == 0; }, kProgramWaitMs))
      << "the guard outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledProgram, ::testing::ValuesIn(kKillCases),
                         [](const auto& row) { return caseName(row.param.what); });

}  // namespace
}  // namespace vornic::testing
