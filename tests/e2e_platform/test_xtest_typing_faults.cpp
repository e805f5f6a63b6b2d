// Typing faults found on a real desktop: a second string that needs lent slots
// again, a target that never rests, a target that changed while its keys were
// unread, chords under a window manager, lent keycodes kept after typing, and
// Alt on a layout that makes the Alt key something else.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <QTimer>
#include <chrono>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/xtest/input_xtest.h"
#include "support/failure_words.h"
#include "xtest_desktop.h"

namespace vornic::platform {
namespace {

using vornic::testing::said;
using namespace desktop;
using namespace std::chrono_literals;

// Lets the event loop run (typing goes on from it) for a stretch that the case
// is about.
void runEventsFor(std::chrono::milliseconds stretch) {
  if (stretch <= std::chrono::milliseconds::zero()) return;
  QEventLoop loop;
  QTimer::singleShot(stretch, &loop, &QEventLoop::quit);
  loop.exec();
}

using TypingFaults = TypingOnUsLayout;

// An idle terminal: a second string of other lent characters, a few seconds
// after the first, arrives whole too.
TEST_F(TypingFaults, ASecondStringThatNeedsSlotsAgainIsTyped) {
  XtermTarget xterm;
  ASSERT_TRUE(xterm.ready());
  keyboard.focus(xterm.window());
  const std::string first = "ㅋㅏ≡⟨⟩∘‾─│⊤⌈▲";
  const std::string second = "一万与丕东丣个丱丸丿乆乍乔乛亀";
  ASSERT_TRUE(injector->typeKeys(first + "{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(), first);
  runEventsFor(3s);
  ASSERT_TRUE(injector->typeKeys(second + "{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(15000ms), second) << said(injector->typingFailure());
}


// 60 distinct characters the us layout lacks: more than the spare keycodes'
// slots, so slots are given new characters within the string.
const std::string kSixtyLent =
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяαβγδεζηθικλμνξοπρστυφχψωאבג";

// A terminal whose program prints a line every 10 ms, as a build log does, is
// never idle for long; it still reads its keys, and every character arrives.
TEST_F(TypingFaults, ATerminalThatNeverRestsGetsEveryCharacter) {
  XtermTarget xterm("while :; do echo building; sleep 0.01; done");
  ASSERT_TRUE(xterm.ready());
  keyboard.focus(xterm.window());
  ASSERT_TRUE(injector->typeKeys(kSixtyLent + "{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(20000ms), kSixtyLent) << said(injector->typingFailure());
  EXPECT_FALSE(injector->typingFailure()) << said(injector->typingFailure());
}

// The first string goes to a terminal that is stopped; the focus moves on and
// the second string, of other lent characters, to a terminal that answers at
// once. The slots the first terminal has not read yet keep their characters
// until it has: it reads what was typed to it, not the second string.
TEST_F(TypingFaults, KeysUnreadByAWindowTheFocusLeftKeepTheirCharacters) {
  XtermTarget first;
  XtermTarget second;
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());
  const std::string toFirst = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГД";     // 38
  const std::string toSecond = "αβγδεζηθικλμνξοπρστυφχψωאבגדהוזחטיךכלםמ";  // 38, others
  keyboard.focus(first.window());
  ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
  ASSERT_TRUE(injector->typeKeys(toFirst + "{ENTER}")) << said(injector->typingFailure());
  ASSERT_TRUE(waitUntil([&] { return !injector->typing(); }, 5000ms));
  keyboard.focus(second.window());
  ASSERT_TRUE(injector->typeKeys(toSecond + "{ENTER}")) << said(injector->typingFailure());
  runEventsFor(2s);  // the first terminal stays stopped meanwhile
  ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
  EXPECT_EQ(first.takeUpToMark(5000ms), toFirst);
  EXPECT_EQ(second.takeUpToMark(15000ms), toSecond) << said(injector->typingFailure()) << " typing " << injector->typing();
}


// A window manager started on the test's display, ended by its pid.
class WindowManager {
 public:
  explicit WindowManager(const std::string& program) {
    std::vector<std::string> argv = {program};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The window the window manager says is active, or 0.
unsigned long activeWindow(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  unsigned long active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                         1, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    active = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return active;
}

class TypingChordsUnderAWindowManager : public TypingFaults, public ::testing::WithParamInterface<const char*> {};

// Alt+Tab switches to the other window, and the next string goes there: the
// window manager took its grab before Alt went up, and let go of it after.
TEST_P(TypingChordsUnderAWindowManager, AltTabSwitchesWindowsAndTheNextStringArrives) {
  const std::string program = GetParam();
  ASSERT_TRUE(onPath(program.c_str())) << program << " is missing; scripts/deps.sh test installs it";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
  {
    WindowManager manager(program);
    ASSERT_TRUE(manager.started());
    ASSERT_TRUE(waitUntil(
        [&] {
          XSync(display, False);
          Atom type = 0;
          int format = 0;
          unsigned long count = 0;
          unsigned long after = 0;
          unsigned char* data = nullptr;
          const bool supported =
              XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False),
                                 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
              count > 0;
          if (data) XFree(data);
          return supported;
        },
        10000ms))
        << program << " did not take the display";
    XtermTarget first;
    XtermTarget second;
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(second.ready());
    ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(second.window())}), 0);
    ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(first.window())}), 0);
    ASSERT_TRUE(waitUntil([&] { return activeWindow(display) == first.window(); }, 5000ms));

    ASSERT_TRUE(injector->typeKeys("%{TAB}")) << said(injector->typingFailure());
    EXPECT_TRUE(waitUntil([&] { return activeWindow(display) == second.window(); }, 5000ms))
        << program << " did not switch to the other window";
    ASSERT_TRUE(waitUntil([&] { return !injector->typing(); }, 5000ms));
    ASSERT_TRUE(injector->typeKeys("next{ENTER}")) << said(injector->typingFailure());
    EXPECT_EQ(second.takeUpToMark(5000ms), "next") << program << " kept the keyboard after Alt+Tab";
  }
  XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TypingChordsUnderAWindowManager, ::testing::Values("openbox", "jwm"),
                         [](const ::testing::TestParamInfo<const char*>& row) { return std::string(row.param); });


// The keycodes of the display that hold the keysym, as another client reads them.
std::vector<int> keycodesHolding(Display* display, KeySym keysym) {
  int minKeycode = 0;
  int maxKeycode = 0;
  XDisplayKeycodes(display, &minKeycode, &maxKeycode);
  int per = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1, &per);
  std::vector<int> holding;
  for (int k = minKeycode; map && k <= maxKeycode; ++k) {
    for (int i = 0; i < per; ++i) {
      if (map[(k - minKeycode) * per + i] == keysym) {
        holding.push_back(k);
        break;
      }
    }
  }
  if (map) XFree(map);
  return holding;
}

// After a string of lent characters the keycodes stay lent for a while, then
// go back empty (and off the root window's record) while the program goes
// on; a later string lends them again.
TEST_F(TypingFaults, LentKeycodesGoBackOnceTypingIsIdle) {
  // Idle for two seconds, not a user's ten, before they go back.
  injector.reset();
  auto made = makeXTestInjector({.giveBackAfter = 2s});
  ASSERT_TRUE(made) << said(made.failure());
  injector = std::move(*made);
  XtermTarget xterm;
  ASSERT_TRUE(xterm.ready());
  keyboard.focus(xterm.window());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(injector->typeKeys("é€ж{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(), "é€ж");
  ASSERT_EQ(keycodesHolding(display, XK_eacute).size(), 1u) << "é was not lent";
  const Atom record = XInternAtom(display, "_VORNIC_LENT_KEYCODES", False);
  const auto recorded = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), record, 0, 1024, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data) XFree(data);
    return count;
  };
  EXPECT_GT(recorded(), 0u);
  EXPECT_TRUE(waitUntil([&] { return keycodesHolding(display, XK_eacute).empty(); }, 20000ms))
      << "the lent keycodes were kept after typing had ended";
  EXPECT_TRUE(keycodesHolding(display, XK_Cyrillic_zhe).empty());
  EXPECT_EQ(recorded(), 0u) << "the record still names keycodes given back";
  ASSERT_TRUE(injector->typeKeys("€é{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm.takeUpToMark(), "€é");
  XCloseDisplay(display);
}


// Records the key presses a Qt window receives, with their modifiers.
class KeyPressRecorder : public QWidget {
 public:
  struct Press {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
  };
  std::vector<Press> presses;

 protected:
  void keyPressEvent(QKeyEvent* event) override { presses.push_back({event->key(), event->modifiers()}); }
};

// us,ru,gr with Left Alt as the group switch: the Alt key left is Right Alt,
// which is Level 3 Shift in Greek. With Greek active, %x still reaches the
// window as Alt+X, and the group is as it was after.
TEST_F(TypingFaults, AltReachesTheWindowWhereTheAltKeyIsLevel3InTheActiveGroup) {
  ASSERT_TRUE(keyboard.setLayouts("us,ru,gr", "grp:lalt_toggle"));
  keyboard.lock(2, 0);
  auto made = makeXTestInjector();  // one that reads the new keyboard from the start
  ASSERT_TRUE(made) << said(made.failure());
  injector = std::move(*made);
  KeyPressRecorder window;
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  keyboard.focus(window.winId());
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWindow() == window.windowHandle(); }, 5000ms));
  ASSERT_TRUE(injector->typeKeys("%x")) << said(injector->typingFailure());
  const auto altX = [&] {
    for (const auto& press : window.presses) {
      if (press.key == Qt::Key_X && (press.modifiers & Qt::AltModifier)) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(altX, 3000ms)) << "no Alt+X arrived; " << window.presses.size() << " presses";
  ASSERT_TRUE(waitUntil([&] { return !injector->typing(); }, 3000ms));
  EXPECT_EQ(keyboard.state().group, 2);
  EXPECT_EQ(keyboard.state().lockedMods, 0u) << "Alt stayed locked";
}

}  // namespace
}  // namespace vornic::platform
