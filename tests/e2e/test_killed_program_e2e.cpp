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

// The display as every case starts from: nothing held, no guard of an earlier test.
void expectUntouchedDisplay(const ServerHolds& server) {
  ASSERT_TRUE(server.ok());
  ASSERT_EQ(server.leftOver(server.keymap()), "") << "the display holds something before the test";
  ASSERT_EQ(guardsRunning(), 0) << "a guard of an earlier test is still running";
}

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
  // Where the signal goes: the program, its process group (the program started
  // in one of its own, as a terminal starts it), or every process of the
  // display with the program's name in its own (as pkill does).
  enum class Target { Program, ProcessGroup, EveryProcessNamedVornic } target = Target::Program;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

bool holds(const ServerHolds& server, KillCase::Holding holding, const std::vector<KeySym>& keymapBefore,
           int groupBefore) {
  switch (holding) {
    case KillCase::Holding::LeftButton: return (server.buttonsDown() & Button1Mask) != 0;
    case KillCase::Holding::ShiftWithLentKeycodes: return server.shiftDown() && server.keymap() != keymapBefore;
    case KillCase::Holding::LentKeycodes: return server.keymap() != keymapBefore;
    case KillCase::Holding::LockedShiftInTheOtherGroup: {
      const Locks locks = server.locks();
      return locks.modifiers == ShiftMask && locks.group != groupBefore && server.keymap() != keymapBefore;
    }
  }
  return false;
}

// As `pkill SIGNAL vornic` would, kept to this display and sparing this test
// (whose name has the program's in it too).
int killEveryProcessNamedVornic(int signal) {
  int killed = 0;
  const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const int pid = entry.toInt(&number);
    if (!number || pid == getpid()) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().contains("vornic")) continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(display)) continue;
    if (::kill(pid, signal) == 0) ++killed;
  }
  return killed;
}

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
    // The guard is in neither: it is not ended with the program.
    {"its process group killed holding the left button", "tick Check1; click Check5; wait 100; button 0 1",
     KillCase::Holding::LeftButton, SIGKILL, nullptr, nullptr, {}, KillCase::Target::ProcessGroup},
    {"its process group killed typing a Shift group of lent characters", kShiftGroupSteps,
     KillCase::Holding::ShiftWithLentKeycodes, SIGKILL, nullptr, nullptr, {}, KillCase::Target::ProcessGroup},
    {"killed by name typing a Shift group of lent characters", kShiftGroupSteps,
     KillCase::Holding::ShiftWithLentKeycodes, SIGKILL, nullptr, nullptr, {},
     KillCase::Target::EveryProcessNamedVornic},
};

std::vector<std::pair<QString, QString>> withStandIn(const std::string& steps) {
  return {{"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
          {"VORNIC_STANDIN_SCRIPT", QString::fromStdString(steps)},
          {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}};
}

class KilledProgram : public RealProgram, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledProgram, LeavesNothingHeldAndTheKeymapAsBefore) {
  const KillCase& c = GetParam();
  ServerHolds server;
  ASSERT_NO_FATAL_FAILURE(expectUntouchedDisplay(server));
  KeyboardSetting keyboard(server, c.layouts, c.options);
  ASSERT_TRUE(keyboard.ok()) << "setxkbmap -layout " << c.layouts << " -option " << c.options << " failed";
  server.lock(c.locks.group, c.locks.modifiers);
  ASSERT_EQ(server.locks(), c.locks) << "the display does not lock what the case needs";
  const std::vector<KeySym> keymapBefore = server.keymap();

  startVornic(withStandIn(c.steps), {},
              c.target == KillCase::Target::ProcessGroup ? QStringList{QStringLiteral("setsid")} : QStringList{});
  if (HasFatalFailure()) return;
  EXPECT_EQ(guardsRunning(), 1) << "the program runs without its guard";

  const bool holding =
      QTest::qWaitFor([&] { return holds(server, c.holding, keymapBefore, c.locks.group); }, kProgramWaitMs * 2);
  ASSERT_TRUE(holding) << "the program never held what the case needs: " << vornic->output();

  const auto pid = static_cast<pid_t>(vornic->pid());
  switch (c.target) {
    case KillCase::Target::Program: ASSERT_EQ(::kill(pid, c.signal), 0); break;
    case KillCase::Target::ProcessGroup:
      ASSERT_NE(getpgid(pid), getpgrp()) << "the program is in the test's process group";
      ASSERT_EQ(::kill(-getpgid(pid), c.signal), 0);
      break;
    case KillCase::Target::EveryProcessNamedVornic: ASSERT_GE(killEveryProcessNamedVornic(c.signal), 1); break;
  }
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

// A guard that is killed or stops reading while the program runs is replaced,
// and the new one is told what is held: the program's end later is undone all
// the same, and the program never waits for a guard.
struct LostGuardCase {
  const char* what;
  std::string steps;
  KillCase::Holding holding;
  int guardSignal;       // sent to the guard
  bool beforeHolding;    // at once, before the program holds anything
  int programSignal;     // sent to the program once the guard is replaced
};

void PrintTo(const LostGuardCase& c, std::ostream* os) { *os << c.what; }

// A thousand plain letters and then 1,500 lent ones under one Shift: thousands
// of messages for the guard at once, then tens of seconds with Shift held.
std::string floodSteps() {
  return "set Text5 256; click Command10; wait 300; answer +(" + std::string(1000, 'a') + longLentText() +
         "); wait 100; ok; wait 100; tick Check3; click Check5; wait 2000; button 8 1";
}

const LostGuardCase kLostGuardCases[] = {
    {"guard killed while the left button is held, then the program killed",
     "tick Check1; click Check5; wait 100; button 0 1", KillCase::Holding::LeftButton, SIGKILL, false, SIGKILL},
    {"guard stopped before a long Shift group, then the program killed", floodSteps(),
     KillCase::Holding::ShiftWithLentKeycodes, SIGSTOP, true, SIGKILL},
    {"guard stopped before a long Shift group, then the program asked to stop", floodSteps(),
     KillCase::Holding::ShiftWithLentKeycodes, SIGSTOP, true, SIGTERM},
};

class LostGuard : public RealProgram, public ::testing::WithParamInterface<LostGuardCase> {
 protected:
  pid_t firstGuard = 0;
  void TearDown() override {
    // One this test stopped and the program failed to end.
    if (firstGuard > 0 && ::kill(firstGuard, 0) == 0) ::kill(firstGuard, SIGKILL);
    RealProgram::TearDown();
  }
};

TEST_P(LostGuard, IsReplacedAndTheNewOneUndoesWhatTheProgramLeavesHeld) {
  const LostGuardCase& c = GetParam();
  ServerHolds server;
  ASSERT_NO_FATAL_FAILURE(expectUntouchedDisplay(server));
  const std::vector<KeySym> keymapBefore = server.keymap();

  startVornic(withStandIn(c.steps));
  if (HasFatalFailure()) return;
  const std::vector<pid_t> guards = guardsOfThisDisplay();
  ASSERT_EQ(guards.size(), 1u) << "the program runs without its guard";
  firstGuard = guards.front();
  if (c.beforeHolding) {
    ASSERT_EQ(::kill(firstGuard, c.guardSignal), 0);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return holds(server, c.holding, keymapBefore, 0); }, kProgramWaitMs * 2))
      << "the program never held what the case needs: " << vornic->output();
  if (!c.beforeHolding) {
    ASSERT_EQ(::kill(firstGuard, c.guardSignal), 0);
  }

  const bool replaced = QTest::qWaitFor(
      [&] {
        const std::vector<pid_t> now = guardsOfThisDisplay();
        return now.size() == 1 && now.front() != firstGuard;
      },
      kProgramWaitMs);
  ASSERT_TRUE(replaced) << "no new guard; guards running: " << guardsRunning() << "; the program said "
                        << vornic->output();
  ASSERT_TRUE(holds(server, c.holding, keymapBefore, 0)) << "the program let go before the case could end it";

  ASSERT_EQ(::kill(static_cast<pid_t>(vornic->pid()), c.programSignal), 0);
  std::string left;
  const bool released = QTest::qWaitFor(
      [&] {
        left = server.leftOver(keymapBefore);
        return !vornic->running() && left.empty();
      },
      kReleaseBoundMs);
  EXPECT_FALSE(vornic->running()) << "the program still runs " << kReleaseBoundMs << " ms after the signal";
  EXPECT_TRUE(released) << "still held: " << left << "\nthe program said: " << vornic->output();
  EXPECT_TRUE(QTest::qWaitFor([] { return guardsRunning() == 0; }, kProgramWaitMs))
      << "a guard outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Cases, LostGuard, ::testing::ValuesIn(kLostGuardCases),
                         [](const auto& row) { return caseName(row.param.what); });

// The program and its guard both gone at once (the program stopped first, so
// that it cannot replace the guard): X keeps Shift down and the lent keycodes,
// and the next copy to start lets go of what the ended one's record says.
TEST_F(RealProgram, TheNextCopyLetsGoOfWhatAnEndedCopyAndItsGuardLeftHeld) {
  ServerHolds server;
  ASSERT_NO_FATAL_FAILURE(expectUntouchedDisplay(server));
  const std::vector<KeySym> keymapBefore = server.keymap();

  startVornic(withStandIn(kShiftGroupSteps));
  if (HasFatalFailure()) return;
  const std::vector<pid_t> guards = guardsOfThisDisplay();
  ASSERT_EQ(guards.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return holds(server, KillCase::Holding::ShiftWithLentKeycodes, keymapBefore, 0); }, kProgramWaitMs * 2));
  const auto program = static_cast<pid_t>(vornic->pid());
  ASSERT_EQ(::kill(program, SIGSTOP), 0);
  ASSERT_EQ(::kill(guards.front(), SIGKILL), 0);
  ASSERT_TRUE(QTest::qWaitFor([] { return guardsRunning() == 0; }, kProgramWaitMs));
  ASSERT_EQ(::kill(program, SIGKILL), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !vornic->running(); }, kProgramWaitMs));
  ASSERT_TRUE(server.shiftDown()) << "nothing was left held: the case shows nothing";

  startVornic();
  if (HasFatalFailure()) return;
  std::string left;
  const bool released = QTest::qWaitFor(
      [&] {
        left = server.leftOver(keymapBefore);
        return left.empty();
      },
      kReleaseBoundMs);
  EXPECT_TRUE(released) << "still held with the next copy running: " << left;
}

}  // namespace
}  // namespace vornic::testing
