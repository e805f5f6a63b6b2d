// Typing faults found on a real desktop: a second string that needs lent slots
// again, a target that never rests, a target that changed while its keys were
// unread, chords under a window manager, lent keycodes kept after typing, and
// Alt on a layout that makes the Alt key something else.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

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

class TypingFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"setxkbmap", "xterm", "xdotool"}) {
      ASSERT_TRUE(onPath(tool)) << tool << " is missing; scripts/deps.sh test installs it";
    }
    ASSERT_TRUE(keyboard.ready());
    ASSERT_TRUE(keyboard.setLayouts("us"));
    keyboard.lock(0, 0);
    auto made = makeXTestInjector();
    ASSERT_TRUE(made) << said(made.failure());
    injector = std::move(*made);
  }

  Keyboard keyboard;
  std::unique_ptr<InputInjector> injector;
};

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

}  // namespace
}  // namespace vornic::platform
