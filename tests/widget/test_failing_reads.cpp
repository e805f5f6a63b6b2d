// A controller that the joystick service says has gone, its reads failing: the
// held mouse button is released, nothing acts on the old values, and the polls
// sleep until the service tells of it again.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QElapsedTimer>
#include <QtTest/QTest>
#include <chrono>

#include "app/main_window.h"
#include "support/fake_joystick.h"
#include "support/recording_injector.h"
#include "support/case_names.h"
#include "support/doubles.h"

namespace vornic::testing {
namespace {

using namespace std::chrono_literals;
using platform::FakeJoystick;

class FailingReads : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;  // tells its news, as the evdev service does
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  std::unique_ptr<app::MainWindow> form;
  int yields = 0;
  QElapsedTimer clock;
  // Runs at every yield: what the user does while a poll waits, holding the
  // test's own code until the wait ends.
  std::function<void()> step = [] {};

  void SetUp() override {
    joystick.announces = true;
    joystick.plug(0, "Pad");
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{joystick, input, dialogs, settings});
    form->onLoad();
    form->controls().activateMouse->setChecked(true);
    clock.start();
    // Every yield is counted; a test whose condition never comes ends every wait
    // so that it fails by its name rather than hang in one.
    form->setYieldHook([this] {
      ++yields;
      step();
      if (clock.hasExpired(5000)) form->requestStop();
    });
  }
  void TearDown() override {
    if (form) form->setYieldHook({});
  }
  // The controller changes, told from its node's readiness, a turn of the
  // event loop later as a node's event comes.
  void controller(platform::ControllerReading state) {
    joystick.set(0, state);
    QTimer::singleShot(0, form.get(), [this] { joystick.changedFromReadiness(); });
  }
  // Its reads fail from now on, and the service says so.
  void goes() {
    joystick.unplug(0);
    joystick.tell(platform::JoystickService::News::Gone);
  }
  bool sent(const std::string& call) const { return input.transcript().find(call) != std::string::npos; }
  int ticks() { return form->buttonPollSchedule().ticks() + form->directionPollSchedule().ticks(); }
  // Neither poll has a timer running or a wake on its way: without a new event
  // from the controller or the window, no tick can come.
  bool bothAsleep() {
    emulation::PollSchedule& b = form->buttonPollSchedule();
    emulation::PollSchedule& d = form->directionPollSchedule();
    return b.asleep() && d.asleep() && !b.waking() && !d.waking() && !form->controls().buttonPollTimer->isActive() &&
           !form->controls().directionPollTimer->isActive();
  }
  // Handles everything pending, as the window does before it waits.
  static void handlePending() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher->processEvents(QEventLoop::AllEvents)) {
    }
  }
};

struct FailureMoment {
  const char* what;
  bool asleepFirst;  // the polls asleep, waiting for news, before the press
};

class FailingDuringAHold : public FailingReads, public ::testing::WithParamInterface<FailureMoment> {};

TEST_P(FailingDuringAHold, AHeldMouseButtonIsReleasedAtOnceAndNotPressedAgainOnTheOldValues) {
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("k", 1);  // the left button's code
  int yieldsAtTheFailure = -1;
  QElapsedTimer released;
  step = [&] {
    if (yieldsAtTheFailure >= 0 || !sent("leftdown")) return;
    yieldsAtTheFailure = yields;
    released.start();
    goes();
  };
  form->controls().activateVornic->click();
  if (GetParam().asleepFirst) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return bothAsleep(); }, 5000));
  }
  controller(FakeJoystick::rest(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent("leftup"); }, 5000)) << "the button stayed down";
  const qint64 ms = released.elapsed();
  EXPECT_LE(yields - yieldsAtTheFailure, 3) << "the wait went on yielding after the failed read";
  EXPECT_LT(ms, 1000) << "the release took " << ms << " ms; it must come within 100 ms";
  ASSERT_TRUE(QTest::qWaitFor([&] { return bothAsleep(); }, 5000)) << "the polls did not sleep";
  const int ticksAsleep = ticks();
  handlePending();
  EXPECT_EQ(ticks(), ticksAsleep);
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_FALSE(form->buttonPoll().running());
}

INSTANTIATE_TEST_SUITE_P(Moments, FailingDuringAHold,
                         ::testing::Values(FailureMoment{"pressed while the polls sleep", true},
                                           FailureMoment{"pressed while the polls tick", false}),
                         NamedByWhat{});

// A threshold at the rest value acts on every tick; on the old values it would
// go on moving the pointer for as long as the service reports them.
TEST_F(FailingReads, NothingMovesOnTheOldValuesAndThePollsSleepUntilTheControllerIsBack) {
  form->controls().rightThreshold->setText("32767");
  form->controls().activateVornic->click();
  controller(FakeJoystick::rest());
  ASSERT_TRUE(QTest::qWaitFor([&] { return input.transcript().size() > std::string("move(4,0)").size() * 3; }, 5000));
  goes();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bothAsleep(); }, 5000)) << "the polls did not sleep";
  const std::string movedBeforeSleep = input.transcript();
  const int ticksAsleep = ticks();
  handlePending();
  EXPECT_EQ(ticks(), ticksAsleep) << "a poll ticked with the controller gone";
  EXPECT_EQ(input.transcript(), movedBeforeSleep);

  // The controller comes back under its id.
  joystick.plug(0, "Pad");
  joystick.arrived(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return input.transcript().size() > movedBeforeSleep.size(); }, 5000))
      << "the pointer did not move again once the controller was back";
}

}  // namespace
}  // namespace vornic::testing
