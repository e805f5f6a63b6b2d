// The real program killed (SIGKILL, as a crash ends it) or stopped while it
// holds a mouse button or types a Shift group through lent keycodes: X keeps
// what a dead XTest client held, so the guard process must let go of it, give
// the keycodes back and put back the locks and the group that typing changed.
// Read from the server: the pointer's button mask, the keys down, the locked
// modifiers and group, and the whole keymap against those before the program
// started.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <iostream>
#include <sstream>

#include "platform/input/input_guard.h"
#include "real_program.h"
#include "support/case_names.h"

// Xlib after Qt: its macros break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vornic::testing {
namespace {

// The time that everything must be released within; the aim is 200 ms.
constexpr int kReleaseBoundMs = 5000;

// The locked modifiers and group.
struct Locks {
  unsigned modifiers = 0;
  int group = 0;
  friend bool operator==(const Locks&, const Locks&) = default;
};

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
  Locks locks() const {
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    return {state.locked_mods, state.locked_group};
  }
  // Locks the group and exactly the given modifiers, as the user's keys would.
  void lock(int group, unsigned modifiers) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XkbLockModifiers(display_, XkbUseCoreKbd, 0xFF, modifiers);
    XSync(display_, False);
  }
  bool shiftDown() const {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const std::vector<int> down = keysDown();
    return std::find(down.begin(), down.end(), shift) != down.end();
  }

  // What is still held or changed, in words; empty when nothing is.
  std::string leftOver(const std::vector<KeySym>& keymapBefore, Locks locksBefore = {}) const {
    std::ostringstream out;
    if (const Locks now = locks(); now != locksBefore) {
      out << "locked modifiers 0x" << std::hex << now.modifiers << " (before 0x" << locksBefore.modifiers << std::dec
          << "), locked group " << now.group << " (before " << locksBefore.group << "); ";
    }
    if (const unsigned buttons = buttonsDown()) out << "button mask 0x" << std::hex << buttons << std::dec << "; ";
    for (const int key : keysDown()) out << "keycode " << key << " down; ";
    const std::vector<KeySym> now = keymap();
    for (std::size_t i = 0; i < now.size() && i < keymapBefore.size(); ++i) {
      if (now[i] != keymapBefore[i]) {
        out << "keymap entry " << i << " is ";
        if (now[i] >= 0x1000000) {
          // libX11 makes up a name for a Unicode keysym and never frees it.
          out << "U+" << std::hex << std::uppercase << (now[i] - 0x1000000) << std::dec << std::nouppercase << "; ";
          continue;
        }
        const char* name = XKeysymToString(now[i]);
        out << (name ? name : "NoSymbol") << "; ";
      }
    }
    return out.str();
  }

 private:
  Display* display_;
};

// The guard processes of this test's display: others may run on the machine,
// each in a session of its own.
std::vector<pid_t> guardsOfThisDisplay() {
  std::vector<pid_t> guards;
  const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const int pid = entry.toInt(&number);
    if (!number) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != platform::kInputGuardName) continue;
    // An ended guard that nobody has reaped yet (a container's first process
    // may not) is not running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray fields = stat.readAll();
    const qsizetype state = fields.lastIndexOf(')') + 2;
    if (state < 2 || state >= fields.size() || fields[state] == 'Z') continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(display)) continue;
    guards.push_back(pid);
  }
  return guards;
}

int guardsRunning() { return static_cast<int>(guardsOfThisDisplay().size()); }

// The display's keyboard as a case wants it (setxkbmap, and the locks a user's
// keys would leave), and back as it was afterwards.
class KeyboardSetting {
 public:
  KeyboardSetting(ServerHolds& server, const char* layouts, const char* options) : server_(server) {
    if (!layouts) return;
    QProcess query;
    query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
    if (!query.waitForFinished(kProgramWaitMs) || query.exitCode() != 0) return;
    for (const QString& line : QString::fromUtf8(query.readAllStandardOutput()).split('\n')) {
      const QString value = line.section(':', 1).trimmed();
      if (line.startsWith(QLatin1String("layout:"))) layout_ = value;
      if (line.startsWith(QLatin1String("variant:"))) variant_ = value;
      if (line.startsWith(QLatin1String("options:"))) options_ = value;
    }
    changed_ = true;
    set(QString::fromUtf8(layouts), {}, QString::fromUtf8(options));
  }
  ~KeyboardSetting() {
    server_.lock(0, 0);
    if (changed_) set(layout_, variant_, options_);
  }
  KeyboardSetting(const KeyboardSetting&) = delete;
  KeyboardSetting& operator=(const KeyboardSetting&) = delete;
  bool ok() const { return ok_; }

 private:
  void set(const QString& layouts, const QString& variant, const QString& options) {
    QStringList arguments{QStringLiteral("-layout"), layouts, QStringLiteral("-variant"), variant,
                          QStringLiteral("-option"), QString()};
    if (!options.isEmpty()) arguments << QStringLiteral("-option") << options;
    ok_ = QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
  }

  ServerHolds& server_;
  bool changed_ = false;
  bool ok_ = true;
  QString layout_ = QStringLiteral("us");
  QString variant_;
  QString options_;
};

struct KillCase {
  const char* what;
  // The steps of the stand-in user and controller (tests/support/standin_user.cpp).
  std::string steps;
  // What the X server must show held before the program is stopped.
  enum class Holding { LeftButton, ShiftWithLentKeycodes, LentKeycodes, LockedShiftInTheOtherGroup } holding;
  int signal;
  // The keyboard before the program starts: setxkbmap's layouts and options
  // (nullptr: as the display has it), the locked group and modifiers.
  const char* layouts = nullptr;
  const char* options = nullptr;
  Locks locks{};
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

// 57 letters the us layout lacks, typed with Shift held: three batches of lent
// keycodes, 0.5 s apart, so Shift is held for about a second.
constexpr const char* kShiftGroupSteps =
    "set Text5 256; click Command10; wait 300; "
    "answer +(абвгдежзийклмнопрстуфхцчшщъыьэюяαβγδεζηθικλμνξοπρστυφχψω); wait 100; ok; wait 100; "
    "tick Check3; click Check5; wait 100; button 8 1";

// A key-list entry for button 8 (code 256) that types text, from steps that
// start the keyboard and press the button.
std::string typingSteps(const std::string& text) {
  // "ok" closes the notice that the entry makes the list need UTF-8.
  return "set Text5 256; click Command10; wait 300; answer " + text +
         "; wait 100; ok; wait 100; tick Check3; click Check5; wait 100; button 8 1";
}

// Letters neither us nor ru has, interleaved with Latin ones: with ru locked,
// each Latin letter switches the group to us and each of the others (on a lent
// keycode) back. Under grp:alt_shift_toggle Shift, pressed after Alt, would
// switch the group: it is locked instead. With more of them than the spare
// keycodes, typing waits between batches with Shift locked, Caps Lock off and
// the group switched to us.
std::string mixedGroupText() {
  const char* lent[] = {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ", "ν", "ξ", "ο",
                        "π", "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω", "①", "②", "③", "④", "⑤", "⑥",
                        "⑦", "⑧", "⑨", "⑩", "⑪", "⑫", "⑬", "⑭", "⑮", "⑯", "⑰", "⑱", "⑲", "⑳"};
  std::string text = "%+(";
  int latin = 0;
  for (const char* letter : lent) {
    text += letter;
    text += static_cast<char>('a' + latin++ % 26);
  }
  return text + ")";
}

// 1,500 letters the us layout lacks, 66 of them distinct: many batches of lent
// keycodes, tens of seconds of typing.
std::string longLentText() {
  const std::string letters =
      "абвгдежзийклмнопрстуфхцчшщъыьэюяёαβγδεζηθικλμνξοπρστυφχψωάέήίόύώϊϋΐ";
  std::vector<std::string> each;
  for (std::size_t i = 0; i < letters.size();) {
    const std::size_t length = (static_cast<unsigned char>(letters[i]) & 0xE0) == 0xC0 ? 2 : 3;
    each.push_back(letters.substr(i, length));
    i += length;
  }
  std::string text;
  for (int i = 0; i < 1500; ++i) text += each[static_cast<std::size_t>(i) % each.size()];
  return text;
}

constexpr unsigned kCapsLock = LockMask;

const KillCase kKillCases[] = {
    {"killed holding the left button", "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGKILL},
    {"killed typing a Shift group of lent characters", kShiftGroupSteps, KillCase::Holding::ShiftWithLentKeycodes,
     SIGKILL},
    {"crashed holding the left button", "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGSEGV},
    // A clean end: the program lets go itself, and its guard does not stay.
    {"stopped holding the left button", "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGTERM},
    {"killed typing with Caps Lock on in the second group, Shift locked in place of its press",
     typingSteps(mixedGroupText()), KillCase::Holding::LockedShiftInTheOtherGroup, SIGKILL, "us,ru",
     "grp:alt_shift_toggle", {kCapsLock, 1}},
    {"stopped typing with Caps Lock on in the second group, Shift locked in place of its press",
     typingSteps(mixedGroupText()), KillCase::Holding::LockedShiftInTheOtherGroup, SIGTERM, "us,ru",
     "grp:alt_shift_toggle", {kCapsLock, 1}},
    {"stopped typing a long entry of lent characters with Caps Lock on", typingSteps(longLentText()),
     KillCase::Holding::LentKeycodes, SIGTERM, nullptr, nullptr, {kCapsLock, 0}},
};

class KilledProgram : public RealProgram, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledProgram, LeavesNothingHeldAndTheKeymapAsBefore) {
  const KillCase& c = GetParam();
  ServerHolds server;
  ASSERT_TRUE(server.ok());
  ASSERT_EQ(server.leftOver(server.keymap()), "") << "the display holds something before the test";
  ASSERT_EQ(guardsRunning(), 0) << "a guard of an earlier test is still running";
  KeyboardSetting keyboard(server, c.layouts, c.options);
  ASSERT_TRUE(keyboard.ok()) << "setxkbmap -layout " << c.layouts << " -option " << c.options << " failed";
  server.lock(c.locks.group, c.locks.modifiers);
  ASSERT_EQ(server.locks(), c.locks) << "the display does not lock what the case needs";
  const std::vector<KeySym> keymapBefore = server.keymap();

  startVornic({{"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
               {"VORNIC_STANDIN_SCRIPT", QString::fromStdString(c.steps)},
               {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(guardsRunning(), 1) << "the program runs without its guard";

  const bool holding = QTest::qWaitFor(
      [&] {
        switch (c.holding) {
          case KillCase::Holding::LeftButton: return (server.buttonsDown() & Button1Mask) != 0;
          case KillCase::Holding::ShiftWithLentKeycodes: return server.shiftDown() && server.keymap() != keymapBefore;
          case KillCase::Holding::LentKeycodes: return server.keymap() != keymapBefore;
          case KillCase::Holding::LockedShiftInTheOtherGroup: {
            const Locks locks = server.locks();
            return locks.modifiers == ShiftMask && locks.group != c.locks.group && server.keymap() != keymapBefore;
          }
        }
        return false;
      },
      kProgramWaitMs * 2);
  ASSERT_TRUE(holding) << "the program never held what the case needs: " << vornic->output();

  ASSERT_EQ(::kill(static_cast<pid_t>(vornic->pid()), c.signal), 0);
  QElapsedTimer sinceKill;
  sinceKill.start();
  std::string left;
  qint64 ended = -1;
  const bool released = QTest::qWaitFor(
      [&] {
        if (ended < 0 && !vornic->running()) ended = sinceKill.elapsed();
        left = server.leftOver(keymapBefore, c.locks);
        return ended >= 0 && left.empty();
      },
      kReleaseBoundMs);
  const qint64 took = sinceKill.elapsed();
  std::cout << "[ MEASURED ] " << c.what << ": the program ended " << ended << " ms and everything was released "
            << took << " ms after the signal\n";
  RecordProperty("ended_after_ms", static_cast<int>(ended));
  RecordProperty("released_after_ms", static_cast<int>(took));
  EXPECT_GE(ended, 0) << "the program still runs " << kReleaseBoundMs << " ms after the signal";
  EXPECT_TRUE(left.empty()) << "still held " << kReleaseBoundMs << " ms after the signal: " << left
                           << "\nthe program said: " << vornic->output();
  EXPECT_TRUE(released);

  EXPECT_TRUE(QTest::qWaitFor([] { return guardsRunning() == 0; }, kProgramWaitMs))
      << "the guard outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledProgram, ::testing::ValuesIn(kKillCases),
                         [](const auto& row) { return caseName(row.param.what); });

}  // namespace
}  // namespace vornic::testing
