// Typing under the keyboards users have: several layouts with any of them
// active, Caps Lock, Shift Lock and Num Lock on, characters the layout lacks.
// The real XTest injector types into two real clients that decode keys in
// different ways: xterm (Xlib, in raw mode writing every byte to a file) and a
// Qt line edit (libxkbcommon). Each case sets the keyboard up on the shared
// display and puts it back as it was.
#include <gtest/gtest.h>

#include "support/case_names.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QEventLoop>
#include <QWidget>
#include <QString>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <bit>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/input/input.h"
#include "platform/input/xtest/input_xtest.h"
#include "support/failure_words.h"
#include "xtest_desktop.h"

// Xlib after Qt: its macros (None, KeyPress, Bool, ...) break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace vornic::platform {
namespace {

using vornic::testing::said;
using namespace desktop;

using namespace std::chrono_literals;

enum class Lock { Off, Caps, Num, CapsAndNum, Shift };

struct LayoutCase {
  const char* layouts;
  int group;  // the active one
  Lock lock;
  const char* keys;
  const char* expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.layouts << " group " << c.group << " lock " << static_cast<int>(c.lock) << " \"" << c.keys << '"';
}

// The failing cases of before, and the ones that always passed and must stay so.
const LayoutCase kCases[] = {
    {"us", 0, Lock::Off, "Hello, world. \"q\" 2/3; abc zy@/ XYZ `!#$&*_|:<>?{%}{^}{+}{~}{(}{)}{{}{}}[]",
     "Hello, world. \"q\" 2/3; abc zy@/ XYZ `!#$&*_|:<>?%^+~(){}[]"},
    {"us,ru", 1, Lock::Off, "abc zy@/ XYZ", "abc zy@/ XYZ"},
    {"us,ru", 1, Lock::Off, "Съешь же ещё этих мягких французских булок, да выпей чаю.", "Съешь же ещё этих мягких французских булок, да выпей чаю."},
    {"ru,us", 1, Lock::Off, "Hello, world. \"q\" 2/3;", "Hello, world. \"q\" 2/3;"},
    {"ru,us", 0, Lock::Off, "Привет, мир! №5 \"ы\" {{}{}}", "Привет, мир! №5 \"ы\" {}"},
    {"de,us", 1, Lock::Off, "abc zy@/ XYZ", "abc zy@/ XYZ"},
    {"de", 0, Lock::Off, "zy@/ äöüß ÄÖÜ € {{}[]{}}\\", "zy@/ äöüß ÄÖÜ € {[]}\\"},
    {"fr,us", 1, Lock::Off, "Hello, world.", "Hello, world."},
    {"fr", 0, Lock::Off, "azerty AZERTY 1234 @#é è à ç ù", "azerty AZERTY 1234 @#é è à ç ù"},
    {"ru", 0, Lock::Off, "Съешь же ещё ЭТИХ булок, 12345.", "Съешь же ещё ЭТИХ булок, 12345."},
    {"us", 0, Lock::Caps, "Hello World +a éü", "Hello World A éü"},
    {"us", 0, Lock::Shift, "Hello World +a 1!", "Hello World A 1!"},
    {"us", 0, Lock::Num, "{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE} 789", "+-*/ 789"},
    {"us,ru", 1, Lock::CapsAndNum, "Привет, World 42", "Привет, World 42"},
    {"de,us", 0, Lock::Caps, "Straße ÄÖÜ äöü", "Straße ÄÖÜ äöü"},
    {"us", 0, Lock::Off, "Latin-1: éüñ¿¡ÿ ÆØÅ ©®°±µ", "Latin-1: éüñ¿¡ÿ ÆØÅ ©®°±µ"},
    {"us", 0, Lock::Off, "€ жЖ ΩΣ שלום", "€ жЖ ΩΣ שלום"},
    {"us", 0, Lock::Off, "日本語 中文 😀🎉", "日本語 中文 😀🎉"},
    // Characters whose legacy keysym names clients read as other characters,
    // fewer distinct ones a row than there are lent slots (a line edit of this
    // process reads its keys only once the string is sent).
    {"us", 0, Lock::Off, "ㅋㅋㅋ ㄱㄲㄳㄴㄵㄶㄷㄸㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅃㅄㅅㅆㅇ", "ㅋㅋㅋ ㄱㄲㄳㄴㄵㄶㄷㄸㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅃㅄㅅㅆㅇ"},
    {"us", 0, Lock::Off, "ㅈㅉㅊㅋㅌㅍㅎㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ", "ㅈㅉㅊㅋㅌㅍㅎㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ"},
    {"us", 0, Lock::Off, "⟨x⟩ ≡ ∘ ‾ ─│┌ ⊤⊥⊢⊣ ⌈⌊ ∼ ≃ ▲▼◆☎", "⟨x⟩ ≡ ∘ ‾ ─│┌ ⊤⊥⊢⊣ ⌈⌊ ∼ ≃ ▲▼◆☎"},
    {"us", 0, Lock::Off, "+ÿ +ж", "Ÿ Ж"},
};

enum class Target { Xterm, QtLineEdit };

void PrintTo(Target t, std::ostream* os) { *os << (t == Target::Xterm ? "xterm" : "Qt line edit"); }

class TypingUnderLayouts : public ::testing::TestWithParam<std::tuple<Target, LayoutCase>> {
 protected:
  static void SetUpTestSuite() {
    // Installed by scripts/deps.sh: missing, the test is broken, not skipped.
    for (const char* tool : {"setxkbmap", "xterm", "xdotool"}) {
      if (!onPath(tool)) FAIL() << tool << " is missing; scripts/deps.sh test installs it";
    }
    xterm_ = new XtermTarget;
  }
  static void TearDownTestSuite() {
    delete xterm_;
    xterm_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(xterm_ && xterm_->ready()) << "xterm did not start as a typing target";
    ASSERT_TRUE(keyboard_.ready()) << "setxkbmap -query failed";
  }

  static XtermTarget* xterm_;
  Keyboard keyboard_;
};

XtermTarget* TypingUnderLayouts::xterm_ = nullptr;

TEST_P(TypingUnderLayouts, TextArrivesAsWrittenAndLocksStayAsTheyWere) {
  const auto& [target, c] = GetParam();
  ASSERT_TRUE(keyboard_.setLayouts(c.layouts)) << "setxkbmap -layout " << c.layouts;
  unsigned mods = 0;
  switch (c.lock) {
    case Lock::Off: break;
    case Lock::Caps: mods = LockMask; break;
    case Lock::Num: mods = keyboard_.numLockMask(); break;
    case Lock::CapsAndNum: mods = LockMask | keyboard_.numLockMask(); break;
    case Lock::Shift: mods = ShiftMask; break;
  }
  keyboard_.lock(c.group, mods);

  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  auto injector = std::move(*made);

  std::string arrived;
  if (target == Target::Xterm) {
    keyboard_.focus(xterm_->window());
    ASSERT_TRUE(injector->typeKeys(c.keys)) << said(injector->typingFailure());
    // Typed under the plain keyboard, so that a fault above cannot hide it.
    keyboard_.lock(0, 0);
    ASSERT_TRUE(injector->typeKeys("{ENTER}"));
    arrived = xterm_->takeUpToMark();
  } else {
    QLineEdit edit;
    edit.resize(600, 40);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    keyboard_.focus(edit.winId());
    ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }));
    ASSERT_TRUE(injector->typeKeys(c.keys)) << said(injector->typingFailure());
    const QString wanted = QString::fromUtf8(c.expected);
    waitUntil([&] { return edit.text() == wanted; });
    arrived = edit.text().toStdString();
  }
  EXPECT_EQ(arrived, c.expected);

  if (target == Target::QtLineEdit) {
    const Keyboard::State after = keyboard_.state();
    EXPECT_EQ(after.group, c.group) << "the active group changed";
    EXPECT_EQ(after.lockedMods, mods) << "the lock state changed";
  }
  injector.reset();
}

// Named by client, layouts, active group and lock, e.g. xterm_us_ru_group_1_caps_2.
std::string layoutCaseName(const ::testing::TestParamInfo<std::tuple<Target, LayoutCase>>& row) {
  static const char* const kLockNames[] = {"no_lock", "caps", "num", "caps_and_num", "shift_lock"};
  const auto& [target, c] = row.param;
  const std::string what = std::string(target == Target::Xterm ? "xterm " : "line edit ") + c.layouts +
                           " group " + std::to_string(c.group) + " " +
                           kLockNames[static_cast<int>(c.lock)];
  // Several strings share a set-up: the index in the table tells them apart.
  return vornic::testing::caseName(what) + "_" + std::to_string(row.index % std::size(kCases));
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingUnderLayouts,
                         ::testing::Combine(::testing::Values(Target::Xterm, Target::QtLineEdit),
                                            ::testing::ValuesIn(kCases)),
                         layoutCaseName);

// The lock state after a string for each client, read back when the target is
// the terminal too (the case above reads it for the line edit).
TEST(TypingLocks, LockStateAndGroupAreAsBeforeAfterEveryString) {
  Keyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  ASSERT_TRUE(keyboard.setLayouts("us,ru"));
  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  auto injector = std::move(*made);
  QLineEdit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  keyboard.focus(edit.winId());
  ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }));
  struct Row {
    int group;
    unsigned mods;
    const char* keys;
    const char* expected;
    unsigned modsAfter;  // the string's own lock keys toggle the lock
  };
  const Row rows[] = {
      {1, LockMask, "aбA", "aбA", LockMask},
      {0, LockMask, "a{CAPSLOCK}b", "ab", 0},
      {1, 0, "{CAPSLOCK}aб", "aб", LockMask},
      {0, 0, "{CAPSLOCK}{CAPSLOCK}aб", "aб", 0},
      {0, keyboard.numLockMask(), "1{NUMLOCK}2", "12", 0},
      {0, ShiftMask, "ab{LEFT}X", "aXb", ShiftMask},  // Shift Lock: Left, not Shift+Left
      {0, LockMask, "ab{LEFT}X", "aXb", LockMask},
  };
  for (const auto& row : rows) {
    keyboard.lock(row.group, row.mods);
    edit.clear();
    ASSERT_TRUE(injector->typeKeys(row.keys)) << row.keys << ": " << said(injector->typingFailure());
    const QString wanted = QString::fromUtf8(row.expected);
    waitUntil([&] { return edit.text() == wanted; });
    EXPECT_EQ(edit.text().toStdString(), row.expected) << row.keys;
    const Keyboard::State after = keyboard.state();
    EXPECT_EQ(after.group, row.group) << row.keys;
    EXPECT_EQ(after.lockedMods, row.modsAfter) << row.keys;
  }
  // A string of named keys alone, under Shift Lock: Left moves, it does not select.
  keyboard.lock(0, ShiftMask);
  edit.setText(QStringLiteral("ab"));
  ASSERT_TRUE(injector->typeKeys("{LEFT}"));
  ASSERT_TRUE(injector->typeKeys("X"));
  waitUntil([&] { return edit.text().size() >= 2 && edit.text() != QStringLiteral("ab"); });
  EXPECT_EQ(edit.text().toStdString(), "aXb");
  keyboard.lock(0, 0);
}

// A terminal in raw mode as the target, under the us layout with no lock on,
// typed into by one injector.
class TypingIntoXterm : public TypingOnUsLayout {
 protected:
  void SetUp() override {
    TypingOnUsLayout::SetUp();
    if (HasFatalFailure()) return;
    terminal.emplace();
    ASSERT_TRUE(terminal->ready()) << "xterm did not start";
    keyboard.focus(terminal->window());
  }

  std::optional<XtermTarget> terminal;  // started once the layout is set
};

class TypingToABusyTarget : public TypingIntoXterm {};
class TypingManyCharacters : public TypingIntoXterm {};
class TypingAcrossKeyboardChanges : public TypingIntoXterm {};

// A client that does not read its events for a while looks the keys up only
// when it does: a lent keycode must not have been given another character
// meanwhile.
TEST_F(TypingToABusyTarget, StoppedTerminalGetsExactlyTheLettersTyped) {
  XtermTarget& xterm = *terminal;

  const std::string letters = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";  // 33, none on the us layout
  ASSERT_EQ(kill(xterm.pid(), SIGSTOP), 0);
  const auto stopped = std::chrono::steady_clock::now();
  const bool typed = injector->typeKeys(letters + "{ENTER}");
  std::this_thread::sleep_until(stopped + 1s);
  ASSERT_EQ(kill(xterm.pid(), SIGCONT), 0);
  ASSERT_TRUE(typed) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(), letters);
}

// More distinct characters than spare slots: the slots are given new characters
// in batches, each once the keys of the one before are old enough. (The target
// is another process: one in this process could not read its keys while the
// injector waits.)
TEST_F(TypingManyCharacters, MoreDistinctCharactersThanSlotsArriveInOrder) {
  XtermTarget& xterm = *terminal;
  // 90 characters the us layout lacks, then the first of them again.
  const std::string text =
      "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯαβγδεζηθικλμνξοπρστυφχψωабв";
  ASSERT_TRUE(injector->typeKeys(text + "{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(), text);
}

// One injector for a whole session: it reads the keyboard map once and follows
// the user's layout and group changes from the server's notifications.
TEST_F(TypingAcrossKeyboardChanges, OneInjectorFollowsLayoutAndGroupChanges) {
  XtermTarget& xterm = *terminal;
  struct Row {
    const char* layouts;  // nullptr: as before
    int group;
    const char* keys;
    const char* expected;
  };
  const Row rows[] = {
      {nullptr, 0, "жa€", "жa€"},  // ж and € through lent keycodes
      {"ru", 0, "жa€", "жa€"},     // a new keyboard: ж is on it now, a and € are lent
      {"us", 0, "жa€", "жa€"},     // and the keycodes lent before are empty again
      {"us,ru", 1, "aф", "aф"},
      {nullptr, 0, "aф", "aф"},    // only the group changed
      {nullptr, 1, "ф{CAPSLOCK}ф{CAPSLOCK}", "фф"},
  };
  for (const auto& row : rows) {
    if (row.layouts) {
      ASSERT_TRUE(keyboard.setLayouts(row.layouts));
    }
    keyboard.lock(row.group, 0);
    ASSERT_TRUE(injector->typeKeys(std::string(row.keys) + "{ENTER}")) << said(injector->typingFailure());
    EXPECT_EQ(xterm.takeUpToMark(), row.expected) << (row.layouts ? row.layouts : "(same)") << " group " << row.group;
  }
}

// GTK reads a key's keysym with its own tables: characters lent through
// keycodes arrive as written there too.
TEST(TypingIntoGtk, LentCharactersArriveAsWritten) {
  for (const char* tool : {"setxkbmap", "zenity", "xdotool"}) {
    ASSERT_TRUE(onPath(tool)) << tool << " is missing; scripts/deps.sh test installs it";
  }
  Keyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  ASSERT_TRUE(keyboard.setLayouts("us"));
  keyboard.lock(0, 0);
  const char* const rows[] = {
      "ㅋㅋㅋ ㄱㄲㄳㄴㄵㄶㄷㄸㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅃㅄㅅㅆㅇ",
      "ㅈㅉㅊㅋㅌㅍㅎㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ",
      "⟨x⟩ ≡ ∘ ‾ ─│┌ ⊤⊥⊢⊣ ⌈⌊ ∼ ≃ ▲▼◆☎",
      "Hello, ж€ é 😀",
  };
  for (const char* text : rows) {
    auto made = makeXTestInjector();
    ASSERT_TRUE(made) << said(made.failure());
    auto injector = std::move(*made);
    GtkEntry entry;
    ASSERT_TRUE(entry.ready()) << "zenity did not show its entry";
    keyboard.focus(entry.window());
    ASSERT_TRUE(injector->typeKeys(std::string(text) + "{ENTER}")) << said(injector->typingFailure());
    const auto arrived = entry.text();
    ASSERT_TRUE(arrived) << "zenity did not end on Enter after " << text;
    EXPECT_EQ(*arrived, text);
  }
}

class TypingGroupSwitchCombinations : public TypingIntoXterm {};

// Under an XKB option that makes a modifier combination the layout's group
// switch, a key string holding that combination arrives as it does where the
// combination is no switch, and leaves the group as it was.
TEST_F(TypingGroupSwitchCombinations, TypeAsWrittenAndLeaveTheGroupAsItWas) {
  XtermTarget& xterm = *terminal;
  const char* const options[] = {"grp:alt_shift_toggle", "grp:ctrl_shift_toggle", "grp:alt_space_toggle",
                                 "grp:shift_caps_toggle", "grp:lalt_lshift_toggle"};
  const char* const strings[] = {"%+abc", "+%abc", "^+tbc", "% xbc", "+{CAPSLOCK}bc", "a%+(bc)d"};
  for (const int group : {0, 1}) {
    for (const char* keys : strings) {
      // What the string types where no combination switches the group.
      ASSERT_TRUE(keyboard.setLayouts("us,ru"));
      keyboard.lock(group, 0);
      ASSERT_TRUE(injector->typeKeys(keys)) << keys << ": " << said(injector->typingFailure());
      // A string with lent keycodes is still being typed when typeKeys returns.
      ASSERT_TRUE(waitUntil([&] { return !injector->typing(); })) << keys << " was not typed to its end";
      const Keyboard::State referenceState = keyboard.state();
      keyboard.lock(0, 0);
      ASSERT_TRUE(injector->typeKeys("{ENTER}"));
      const std::string reference = xterm.takeUpToMark();
      ASSERT_EQ(referenceState.group, group) << keys;

      for (const char* option : options) {
        SCOPED_TRACE(std::string(option) + " group " + std::to_string(group) + " \"" + keys + "\"");
        ASSERT_TRUE(keyboard.setLayouts("us,ru", option));
        keyboard.lock(group, 0);
        ASSERT_TRUE(injector->typeKeys(keys)) << said(injector->typingFailure());
        ASSERT_TRUE(waitUntil([&] { return !injector->typing(); })) << "the string was not typed to its end";
        const Keyboard::State after = keyboard.state();
        keyboard.lock(0, 0);
        ASSERT_TRUE(injector->typeKeys("{ENTER}"));
        EXPECT_EQ(xterm.takeUpToMark(), reference);
        EXPECT_EQ(after.group, group) << "the group changed";
        EXPECT_EQ(after.lockedMods, referenceState.lockedMods) << "the locks are not as where it is no switch";
      }
    }
  }
}

// Another client (xmodmap) remaps a keycode that the injector lent before: the
// keycode is that client's now. The next string still types what it says, and
// neither typing nor the injector's end undoes the other client's mapping.
class TypingBesideAnotherClientsMapping : public TypingIntoXterm {};

TEST_F(TypingBesideAnotherClientsMapping, ARemappedLentKeycodeIsLeftToTheOtherClient) {
  ASSERT_TRUE(onPath("xmodmap")) << "xmodmap is missing; scripts/deps.sh test installs it";
  XtermTarget& xterm = *terminal;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Read from the server each time (Xlib's own copy of the map lags behind).
  const auto keysymOf = [&](KeyCode keycode) { return plainKeysymOf(display, keycode); };

  ASSERT_TRUE(injector->typeKeys("ж{ENTER}")) << said(injector->typingFailure());  // lent: not on the us layout
  ASSERT_EQ(xterm.takeUpToMark(), "ж");
  // Lent keycodes carry the character's Unicode keysym.
  const KeyCode lent = XKeysymToKeycode(display, 0x1000000 + U'ж');
  ASSERT_NE(lent, 0) << "no keycode holds the lent character";

  const std::string remap = "keycode " + std::to_string(lent) + " = F19";
  ASSERT_EQ(run({"xmodmap", "-e", remap}), 0) << remap;
  ASSERT_EQ(keysymOf(lent), static_cast<KeySym>(XK_F19));

  // Twice, and with a second lent character: the pool must not hand the keycode out again.
  for (const char* keys : {"ж", "жф"}) {
    ASSERT_TRUE(injector->typeKeys(std::string(keys) + "{ENTER}")) << said(injector->typingFailure());
    EXPECT_EQ(xterm.takeUpToMark(), keys);
    EXPECT_EQ(keysymOf(lent), static_cast<KeySym>(XK_F19)) << "typing " << keys << " took the keycode back";
  }
  injector.reset();
  EXPECT_EQ(keysymOf(lent), static_cast<KeySym>(XK_F19)) << "the injector's end undid the other client's mapping";
  XCloseDisplay(display);
}

// Copies of Vornic that ended without giving their keycodes back (killed
// together with their guard) leave marks on the root window. A new injector
// takes back the keycodes whose mapping is still what the ended copy wrote,
// leaves a running copy's and another client's alone, and its own end puts the
// keymap back as it was before.
TEST(TypingAfterAKilledCopy, KeycodesAnEndedCopyLentAreTakenBack) {
  Keyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  ASSERT_TRUE(keyboard.setLayouts("us"));  // also what the destructor puts back
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const Atom records = XInternAtom(display, "_VORNIC_LENT_KEYCODES", False);
  const auto keysymOf = [&](KeyCode keycode) { return plainKeysymOf(display, keycode); };
  int minKeycode = 0;
  int maxKeycode = 0;
  XDisplayKeycodes(display, &minKeycode, &maxKeycode);
  std::vector<KeyCode> spare;
  for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
    if (keysymOf(static_cast<KeyCode>(keycode)) == NoSymbol) spare.push_back(static_cast<KeyCode>(keycode));
  }
  ASSERT_GE(spare.size(), 4u);

  // A copy that has ended: its window is gone. A running one: its window is
  // there, with the mark of a running copy.
  const Window ended = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, ended);
  const Window running = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  const long mark = 1;
  XChangeProperty(display, running, XInternAtom(display, "_VORNIC_INJECTOR", False), XA_INTEGER, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&mark), 1);
  struct Lent {
    Window owner;
    KeyCode keycode;
    KeySym plain;
    KeySym shifted;
    KeySym now;       // what the keycode holds when the injector starts
    KeySym expected;  // and after it has started
  };
  const Lent lent[] = {
      // As this program lends them: ж and € by their Unicode keysyms.
      {ended, spare[0], 0x01000436, 0x01000416, 0x01000436, NoSymbol},  // taken back
      {ended, spare[1], 0x010020ac, 0x010020ac, 0x010020ac, NoSymbol},  // taken back
      {ended, spare[2], XK_Greek_alpha, XK_Greek_ALPHA, XK_F19, XK_F19},  // another client's since
      {running, spare[3], XK_Greek_beta, XK_Greek_BETA, XK_Greek_beta, XK_Greek_beta},  // still in use
  };
  std::vector<long> items;
  for (const Lent& l : lent) {
    KeySym syms[2] = {l.now, l.now == l.plain ? l.shifted : l.now};
    XChangeKeyboardMapping(display, l.keycode, 2, syms, 1);
    items.insert(items.end(), {static_cast<long>(l.owner), l.keycode, static_cast<long>(l.plain),
                               static_cast<long>(l.shifted)});
  }
  XChangeProperty(display, root, records, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  XSync(display, False);

  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  auto injector = std::move(*made);
  for (const Lent& l : lent) {
    EXPECT_EQ(keysymOf(l.keycode), l.expected) << "keycode " << int(l.keycode) << " as the injector started";
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, root, records, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data);
  ASSERT_EQ(count, 4u) << "only the running copy's record stays";
  EXPECT_EQ(static_cast<Window>(reinterpret_cast<long*>(data)[0]), running);
  XFree(data);

  // Every spare keycode can be lent again: more distinct characters than the
  // ended copy left free, in one string, into a line edit.
  QLineEdit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  keyboard.focus(edit.winId());
  ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }));
  const QString text = QStringLiteral("жэюяё€");
  ASSERT_TRUE(injector->typeKeys(text.toStdString())) << said(injector->typingFailure());
  waitUntil([&] { return edit.text() == text; });
  EXPECT_EQ(edit.text(), text);
  injector.reset();
  EXPECT_EQ(keysymOf(spare[0]), static_cast<KeySym>(NoSymbol)) << "the injector's end left a keycode lent";
  EXPECT_EQ(keysymOf(spare[1]), static_cast<KeySym>(NoSymbol)) << "the injector's end left a keycode lent";
  EXPECT_EQ(keysymOf(spare[3]), static_cast<KeySym>(XK_Greek_beta)) << "a running copy's keycode was taken";
  XDeleteProperty(display, root, records);
  XDestroyWindow(display, running);
  XSync(display, False);
  XCloseDisplay(display);
}

// Records that another client wrote: one that names the A key as lent (a/A,
// which this program could write) and a flood of 16,384 records. A starting
// injector leaves the A key as it is, takes back a real lent keycode named
// among the flood, and keeps what it reads of the record bounded.
TEST(TypingAfterAKilledCopy, ForgedRecordsLeaveTheLayoutsKeysAlone) {
  Keyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  ASSERT_TRUE(keyboard.setLayouts("us"));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const Atom records = XInternAtom(display, "_VORNIC_LENT_KEYCODES", False);
  const auto keysymOf = [&](KeyCode keycode) { return plainKeysymOf(display, keycode); };
  const KeyCode aKey = XKeysymToKeycode(display, XK_a);
  ASSERT_NE(aKey, 0);
  int minKeycode = 0;
  int maxKeycode = 0;
  XDisplayKeycodes(display, &minKeycode, &maxKeycode);
  KeyCode spare = 0;
  for (int keycode = maxKeycode; keycode >= minKeycode && spare == 0; --keycode) {
    if (keysymOf(static_cast<KeyCode>(keycode)) == NoSymbol) spare = static_cast<KeyCode>(keycode);
  }
  ASSERT_NE(spare, 0);
  KeySym lent[2] = {0x01000436, 0x01000416};  // ж/Ж, as this program lends them
  XChangeKeyboardMapping(display, spare, 2, lent, 1);

  const long forgedOwner = 0x7fff0001;  // no such window
  std::vector<long> items = {forgedOwner, aKey, XK_a, XK_A, forgedOwner, spare, 0x01000436, 0x01000416};
  for (long i = 0; items.size() < 16384 * 4; ++i) {
    items.insert(items.end(), {forgedOwner + 1 + i % 4096, aKey, XK_a, XK_A});
  }
  XChangeProperty(display, root, records, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  XSync(display, False);

  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  EXPECT_EQ(keysymOf(aKey), static_cast<KeySym>(XK_a)) << "a forged record emptied the A key";
  EXPECT_EQ(keysymOf(spare), static_cast<KeySym>(NoSymbol)) << "a real lent keycode was not taken back";
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, root, records, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                     &data);
  if (data) XFree(data);
  EXPECT_LE(count, 1024u * 4) << "the record was left as long as the flood";
  made = InputFailure{InputFailure::Kind::NoXDisplaySet};  // the injector ends here
  XDeleteProperty(display, root, records);
  XSync(display, False);
  XCloseDisplay(display);
}

// 90 characters the us layout lacks: more distinct ones than the spare keycodes
// have slots, so slots are reused within the string.
const std::string kManyLent =
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯαβγδεζηθικλμνξοπρστυφχψω";

// Lets the event loop run (typing goes on from it) for a fixed stretch: how long
// the target stays stopped is what the case is about.
void runEventsFor(std::chrono::milliseconds stretch) {
  if (stretch <= std::chrono::milliseconds::zero()) return;
  QEventLoop loop;
  QTimer::singleShot(stretch, &loop, &QEventLoop::quit);
  loop.exec();
}

// What this process writes to stderr while it lives, for the test to read.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    if (file_ && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    if (file_) std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  bool ok() const { return file_ && saved_ >= 0; }
  std::string text() {
    std::fflush(stderr);
    std::string all;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, got);
    return all;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// The caller of typeKeys has gone on when a string fails in a later slice:
// the reason goes to stderr, naming the string, and to the window's listener,
// the same reason once only.
TEST_F(TypingToABusyTarget, AFailureAfterTheFirstSliceIsToldOnStderrOnce) {
  XtermTarget& xterm = *terminal;
  // A shorter wait for the proof than a user's, so that the test does not wait out 10 s twice.
  injector.reset();
  auto made = makeXTestInjector({.proofLimit = 2s});
  ASSERT_TRUE(made) << said(made.failure());
  injector = std::move(*made);
  StderrCapture captured;
  ASSERT_TRUE(captured.ok());
  std::vector<InputFailure> toldTheWindow;
  injector->onLateTypingFailure([&](const InputFailure& failure) { toldTheWindow.push_back(failure); });
  std::string told;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_EQ(kill(xterm.pid(), SIGSTOP), 0);
    ASSERT_TRUE(injector->typeKeys(kManyLent)) << "the first slice failed: " << said(injector->typingFailure());
    const bool gaveUp = waitUntil([&] { return !injector->typing(); }, 20000ms);
    ASSERT_EQ(kill(xterm.pid(), SIGCONT), 0);
    ASSERT_TRUE(gaveUp) << "typing to a stopped terminal never gave up";
    ASSERT_TRUE(injector->typingFailure());
    ASSERT_EQ(injector->typingFailure()->kind, InputFailure::Kind::TypingTargetStopped)
        << said(injector->typingFailure());
    if (attempt == 0) told = captured.text();
  }
  // Its first 20 letters (40 bytes), cut at a character.
  EXPECT_EQ(told, "vornic: could not type \"" + kManyLent.substr(0, 40) +
                      "…\": the program of a window that received keys is stopped for 2 seconds; the rest of "
                      "the string was not typed\n");
  EXPECT_EQ(captured.text(), told) << "the same reason was told twice";
  ASSERT_EQ(toldTheWindow.size(), 1u) << "the window was told the same cause other than once";
  EXPECT_EQ(toldTheWindow[0], (InputFailure{InputFailure::Kind::TypingTargetStopped, "2"}));
}

struct BusyCase {
  const char* what;
  std::chrono::milliseconds stopped;
  std::vector<std::string> strings;  // typed one after the other
  std::chrono::milliseconds between;  // from one string to the next
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.what; }

class TypingToAStoppedTarget : public TypingIntoXterm, public ::testing::WithParamInterface<BusyCase> {};

// A stopped client looks its keys up only once it runs again: every lent slot
// must keep its character until the client has handled its keys.
TEST_P(TypingToAStoppedTarget, TheTerminalGetsExactlyWhatWasWritten) {
  const BusyCase& c = GetParam();
  XtermTarget& xterm = *terminal;
  ASSERT_EQ(kill(xterm.pid(), SIGSTOP), 0);
  QElapsedTimer stopped;
  stopped.start();
  std::string written;
  for (std::size_t i = 0; i < c.strings.size(); ++i) {
    if (i > 0) runEventsFor(c.between);
    ASSERT_TRUE(injector->typeKeys(c.strings[i])) << said(injector->typingFailure());
    written += c.strings[i];
  }
  runEventsFor(c.stopped - std::chrono::milliseconds(stopped.elapsed()));
  ASSERT_EQ(kill(xterm.pid(), SIGCONT), 0);
  ASSERT_TRUE(injector->typeKeys("{ENTER}"));
  EXPECT_EQ(xterm.takeUpToMark(), written);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, TypingToAStoppedTarget,
    ::testing::Values(BusyCase{"stopped 1 s, 90 distinct lent characters", 1000ms, {kManyLent}, 0ms},
                      BusyCase{"stopped 2 s, 90 distinct lent characters", 2000ms, {kManyLent}, 0ms},
                      BusyCase{"stopped 5 s, 90 distinct lent characters", 5000ms, {kManyLent}, 0ms},
                      BusyCase{"stopped 2 s, two strings of 30 lent characters 600 ms apart",
                               2000ms,
                               {"абвгдеёжзийклмнопрстуфхцчшщъы", "αβγδεζηθικλμνξοπρστυφχψωАБВГДЕ"},
                               600ms}),
    [](const ::testing::TestParamInfo<BusyCase>& row) { return vornic::testing::caseName(row.param.what); });

// Another X client that sends _NET_WM_PING to a window every 20 ms from a thread
// of its own and times each answer: how long the window's thread was away.
class Pinger {
 public:
  explicit Pinger(unsigned long window) : window_(window), thread_([this] { run(); }) {}
  ~Pinger() {
    stop_ = true;
    thread_.join();
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  double worstMs() const { return static_cast<double>(worstUs_.load()) / 1000.0; }
  int answers() const { return answers_; }
  int unanswered() const { return unanswered_; }

 private:
  void run() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    // Qt answers to the root window's structure events, GTK to its substructure ones.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    long stamp = 0;
    while (!stop_) {
      const auto sent = std::chrono::steady_clock::now();
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window_;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = ++stamp;
      event.xclient.data.l[2] = static_cast<long>(window_);
      XSendEvent(display, window_, False, NoEventMask, &event);
      XFlush(display);
      bool answered = false;
      while (!answered && std::chrono::steady_clock::now() - sent < 5s) {
        while (!answered && XPending(display) > 0) {
          XNextEvent(display, &event);
          answered = event.type == ClientMessage && event.xclient.data.l[1] == stamp;
        }
        if (answered) break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 5);
      }
      const auto took = std::chrono::steady_clock::now() - sent;
      if (answered) {
        ++answers_;
        worstUs_ = std::max<long long>(worstUs_, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
      } else {
        ++unanswered_;
      }
      // The next ping 20 ms after this one was sent.
      pollfd none{-1, 0, 0};
      const auto left = 20ms - std::chrono::duration_cast<std::chrono::milliseconds>(took);
      if (left.count() > 0) poll(&none, 0, static_cast<int>(left.count()));
    }
    XCloseDisplay(display);
  }

  unsigned long window_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> worstUs_{0};
  std::atomic<int> answers_{0};
  std::atomic<int> unanswered_{0};
  std::thread thread_;
};

class TypingALongString : public TypingIntoXterm {};

// 1,500 lent characters take many batches of lent keycodes; the thread that
// types is the window's, and it keeps answering every ping.
TEST_F(TypingALongString, TheWindowAnswersPingsWhileItIsTyped) {
  XtermTarget& xterm = *terminal;
  QWidget window;
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  keyboard.focus(xterm.window());
  std::string text;
  while (text.size() < 1500 * 2) text += kManyLent;  // two bytes each
  text.resize(1500 * 2);
  std::optional<Pinger> pinger(std::in_place, window.winId());
  ASSERT_TRUE(waitUntil([&] { return pinger->answers() > 0; })) << "the window never answered a ping";
  ASSERT_TRUE(injector->typeKeys(text + "{ENTER}")) << said(injector->typingFailure());
  const std::string arrived = xterm.takeUpToMark(30s);
  ASSERT_TRUE(waitUntil([&] { return !injector->typing(); }));
  const double worst = pinger->worstMs();
  const int answers = pinger->answers();
  const int unanswered = pinger->unanswered();
  pinger.reset();
  std::printf("while 1,500 lent characters were typed: %d pings answered, the slowest in %.1f ms\n", answers,
              worst);
  EXPECT_EQ(arrived, text);
  EXPECT_EQ(unanswered, 0);
  EXPECT_LT(worst, 500.0) << "the window's thread was held " << worst << " ms at a time";
}

// Every stop cancels the typing: what is left of the string is dropped at once,
// nothing stays held, and the locks and keymap are as before.
TEST_F(TypingALongString, ACancelMidStringEndsItAtOnceWithNothingHeld) {
  XtermTarget& xterm = *terminal;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Shift held by the string itself all along, lent keycodes in every batch.
  std::string inner;
  while (inner.size() < 1500 * 2) inner += "абвгдеёжзийклмнопрстуфхцчшщъыьэюяαβγδεζηθικλμνξοπρστυφχψω";
  inner.resize(1500 * 2);
  ASSERT_TRUE(injector->typeKeys("+(" + inner + ")")) << said(injector->typingFailure());
  ASSERT_TRUE(waitUntil([&] { return xterm.bytes().size() >= 40; })) << "typing never started";
  QElapsedTimer clock;
  clock.start();
  injector->cancelTyping();
  EXPECT_FALSE(injector->typing());
  const auto keysDown = [&] {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    int down = 0;
    for (const char byte : keys) down += std::popcount(static_cast<unsigned char>(byte));
    return down;
  };
  EXPECT_TRUE(waitUntil([&] { return keysDown() == 0; }, 1000ms)) << keysDown() << " keys still down";
  const auto ended = clock.elapsed();
  std::printf("the cancel took %lld ms to leave nothing held\n", static_cast<long long>(ended));
  // Had the rest been sent, it would come before this Enter.
  ASSERT_TRUE(injector->typeKeys("{ENTER}"));
  const std::string arrived = xterm.takeUpToMark();
  EXPECT_LT(arrived.size(), inner.size()) << "the whole string was typed";
  std::string upper = QString::fromStdString(inner).toUpper().toStdString();
  EXPECT_EQ(arrived, upper.substr(0, arrived.size())) << "what did arrive is not the string's beginning";
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  EXPECT_EQ(state.locked_mods, 0u);
  EXPECT_EQ(state.locked_group, 0);
  injector.reset();
  for (const KeySym lent : {XK_Cyrillic_A, XK_Greek_OMEGA}) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display, &min, &max);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    bool found = false;
    for (int i = 0; syms && i < (max - min + 1) * per; ++i) found = found || syms[i] == lent;
    if (syms) XFree(syms);
    EXPECT_FALSE(found) << XKeysymToString(lent) << " is still lent after the injector went";
  }
  XCloseDisplay(display);
}

// Every keycode taken (as on a server whose keymap uses them all): a character
// the layout lacks cannot be typed, and nothing of its string is sent.
TEST(TypingFailures, NoSpareKeycodeMeansTheStringFailsWholeWithTheReason) {
  Keyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  ASSERT_TRUE(keyboard.setLayouts("us"));  // also what the destructor puts back
  keyboard.lock(0, 0);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int minKeycode = 0;
  int maxKeycode = 0;
  XDisplayKeycodes(display, &minKeycode, &maxKeycode);
  int perKeycode = 0;
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1,
                                     &perKeycode);
  ASSERT_NE(syms, nullptr);
  int filled = 0;
  for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
    bool empty = true;
    for (int i = 0; i < perKeycode; ++i) empty = empty && syms[(keycode - minKeycode) * perKeycode + i] == NoSymbol;
    if (!empty) continue;
    KeySym taken = XK_F35;
    XChangeKeyboardMapping(display, keycode, 1, &taken, 1);
    ++filled;
  }
  XFree(syms);
  XSync(display, False);
  ASSERT_GT(filled, 0);

  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  auto injector = std::move(*made);
  QLineEdit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  keyboard.focus(edit.winId());
  ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }));
  EXPECT_FALSE(injector->typeKeys("abcж"));
  EXPECT_NE(said(injector->typingFailure()).find("ж"), std::string::npos) << said(injector->typingFailure());
  ASSERT_TRUE(injector->typeKeys("z"));
  waitUntil([&] { return !edit.text().isEmpty(); });
  EXPECT_EQ(edit.text().toStdString(), "z") << "nothing of the failed string may arrive";
  injector.reset();
  XCloseDisplay(display);
}

TEST(TypingFailures, AStringThatCannotBeTypedSendsNothingAndSaysWhy) {
  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  auto injector = std::move(*made);
  // The reason names the part that is wrong.
  const std::pair<const char*, const char*> rows[] = {
      {"ab{", "\"{\" at character 3 has no closing"},
      {"x{NUMPAD5}", "{NUMPAD5} at character 2 is not a key name"},
      {"{RETURN}", "{RETURN} at character 1 is not a key name (write {ENTER} or ~)"},
  };
  for (const auto& [keys, reason] : rows) {
    EXPECT_FALSE(injector->typeKeys(keys));
    EXPECT_NE(said(injector->typingFailure()).find(reason), std::string::npos) << keys << ": " << said(injector->typingFailure());
    ASSERT_TRUE(injector->typeKeys("a"));
    EXPECT_FALSE(injector->typingFailure()) << said(injector->typingFailure());
  }
}

}  // namespace
}  // namespace vornic::platform
