// When the polls tick: they sleep while their next tick could only repeat the
// last one's nothing, wake on a change of the controller or of a control they
// read, and never tick closer together than the timer delay. Ticks are driven
// by hand and time comes from a scripted clock.
#include <QAbstractEventDispatcher>
#include <QScrollBar>
#include <QtTest/QTest>
#include <chrono>

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using namespace std::chrono_literals;
using platform::FakeJoystick;
using Time = std::chrono::steady_clock::time_point;

class PollSleep : public FormTest {
 protected:
  Time now{};

  void SetUp() override {
    joystick.plug(0, "Pad");
    joystick.plug(1, "Second", FakeJoystick::at(65535, 32767));
    joystick.announces = true;
    load();
    for (emulation::PollSchedule* s : {&buttons(), &directions()}) s->setClock([this] { return now; });
    form->controls().activateMouse->setChecked(true);
    form->controls().leftThreshold->setText("0");  // calibrated: nothing matches at rest
    form->controls().rightThreshold->setText("65535");
    // The longest delay: its timer never fires during a test.
    form->controls().timerDelaySpin->setValue(form->controls().timerDelaySpin->maximum());
    form->controls().activateVornic->click();
  }
  emulation::PollSchedule& buttons() { return form->buttonPollSchedule(); }
  emulation::PollSchedule& directions() { return form->directionPollSchedule(); }
  // The timer's events, one delay apart on the scripted clock.
  void ticks(emulation::PollSchedule& s, int n) {
    for (int i = 0; i < n; ++i) {
      now += 1000ms;
      s.onTimeout();
    }
  }
  void tickBoth(int n) {
    for (int i = 0; i < n; ++i) {
      now += 1000ms;
      buttons().onTimeout();
      directions().onTimeout();
    }
  }
  // Lets the window's loop run the first tick after a wake.
  static void runWake(emulation::PollSchedule& s, int ticksBefore) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.ticks() > ticksBefore; }, 5000)) << "it did not tick";
  }
  // Lets the window handle what is pending and, unless a poll has ticked since
  // `before`, wait once as it does when idle; a guard timer ends that wait
  // should nothing wake a poll.
  void idleOnce(int before) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto ticked = [&] { return buttons().ticks() + directions().ticks() > before; };
    while (!ticked() && dispatcher->processEvents(QEventLoop::AllEvents)) {
    }
    if (ticked()) return;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(3000);
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
  }
  static bool cannotTick(emulation::PollSchedule& s, QTimer* timer) {
    return s.asleep() && !s.waking() && !timer->isActive();
  }
};

TEST_F(PollSleep, AtRestBothPollsStopTickingAfterTwoEqualTicksThatDidNothing) {
  tickBoth(1);
  EXPECT_FALSE(buttons().asleep());  // nothing yet to compare the read with
  EXPECT_FALSE(directions().asleep());
  tickBoth(1);
  EXPECT_TRUE(cannotTick(buttons(), form->controls().buttonPollTimer));
  EXPECT_TRUE(cannotTick(directions(), form->controls().directionPollTimer));
  EXPECT_TRUE(buttons().switchedOn());  // asleep, not switched off
  EXPECT_EQ(input.transcript(), "");
}

TEST_F(PollSleep, AServiceThatTellsNoNewsKeepsThePollsOnTheirTimers) {
  joystick.announces = false;
  tickBoth(5);
  EXPECT_FALSE(buttons().asleep());
  EXPECT_FALSE(directions().asleep());
  EXPECT_TRUE(form->controls().buttonPollTimer->isActive());
  EXPECT_TRUE(form->controls().directionPollTimer->isActive());
}

TEST_F(PollSleep, AControllerChangeWakesBothAndTheNextTickActsOnIt) {
  form->controls().oneClick->setChecked(false);
  tickBoth(2);
  now += 5s;
  joystick.set(0, FakeJoystick::at(65535, 32767));
  joystick.changed();
  EXPECT_FALSE(directions().asleep());
  EXPECT_FALSE(buttons().asleep());
  EXPECT_EQ(directions().wakeDelay(), 0ms);  // long after the last tick: at once
  runWake(directions(), directions().ticks());
  EXPECT_EQ(input.transcript(), "move(4,0)");
}

TEST_F(PollSleep, AChangeThatLeavesTheReadAsItWasPutsThePollBackToSleep) {
  tickBoth(2);
  now += 5s;
  const int before[] = {directions().ticks(), buttons().ticks()};
  joystick.changed();  // for instance a noisy axis inside the dead zone
  runWake(directions(), before[0]);
  runWake(buttons(), before[1]);
  EXPECT_TRUE(directions().asleep());
  EXPECT_TRUE(buttons().asleep());
}

struct OneChangeCase {
  const char* what;
  bool fromReadiness;  // announced from the node's readiness event, or as before
  platform::ControllerReading reading;
  const char* transcript;
  bool directionsAsleepAfter;  // a first tick that did nothing needs no second to confirm it
};

class OneChange : public PollSleep, public ::testing::WithParamInterface<OneChangeCase> {};

// A worn stick reports small moves all the time: one tick of each poll follows
// each, and no more. From the node's own readiness those ticks run in that
// event, once both polls are woken; any other announcement leaves them to a
// timer one turn of the loop later.
TEST_P(OneChange, WakesOneTickOfEachPoll) {
  form->controls().oneClick->setChecked(false);
  tickBoth(2);
  now += 5s;
  const int ticksBefore[] = {buttons().ticks(), directions().ticks()};
  joystick.set(0, GetParam().reading);
  if (GetParam().fromReadiness) {
    joystick.changedFromReadiness();
  } else {
    joystick.changed();
  }
  const int ranInTheEvent = GetParam().fromReadiness ? 1 : 0;
  EXPECT_EQ(buttons().ticks() - ticksBefore[0], ranInTheEvent);
  EXPECT_EQ(directions().ticks() - ticksBefore[1], ranInTheEvent);
  runWake(buttons(), ticksBefore[0]);
  runWake(directions(), ticksBefore[1]);
  EXPECT_EQ(buttons().ticks() - ticksBefore[0], 1);
  EXPECT_EQ(directions().ticks() - ticksBefore[1], 1);
  EXPECT_EQ(input.transcript(), GetParam().transcript);
  EXPECT_TRUE(buttons().asleep());
  EXPECT_EQ(directions().asleep(), GetParam().directionsAsleepAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Announcements, OneChange,
    ::testing::Values(OneChangeCase{"a worn stick's report that matches no threshold", false,
                                    FakeJoystick::at(32767 + 200, 32767 - 200), "", true},
                      OneChangeCase{"the same from the node's readiness", true,
                                    FakeJoystick::at(32767 + 200, 32767 - 200), "", true},
                      OneChangeCase{"a deflection from the node's readiness", true, FakeJoystick::at(65535, 32767),
                                    "move(4,0)", false}),
    NamedByWhat{});

// Announced while a handler yields (here the button poll's wait for release),
// the woken poll's first tick comes from its timer inside that wait, never
// inside the announcement, which would hold the wait until the tick ended.
TEST_F(PollSleep, AChangeFromTheNodesReadinessInsideAWaitTicksFromTheTimer) {
  form->controls().oneClick->setChecked(false);
  tickBoth(2);
  now += 5s;
  joystick.set(0, FakeJoystick::rest(1));  // the left button's code
  int directionTicksRightAfter = -1;
  int directionTicksBefore = -1;
  bool announced = false;
  onYield([&](int) {
    if (!announced && directions().asleep()) {  // once its tick on the press has slept
      announced = true;
      now += 5s;  // its first tick due at once
      joystick.set(0, FakeJoystick::at(65535, 32767, 1));
      directionTicksBefore = directions().ticks();
      joystick.changedFromReadiness();
      directionTicksRightAfter = directions().ticks();
    } else if (announced && directions().ticks() > directionTicksBefore) {
      joystick.set(0, FakeJoystick::rest(0));
      joystick.changed();
    }
    // The wait idles until the next window event: one for each pass.
    QMetaObject::invokeMethod(form.get(), [] {}, Qt::QueuedConnection);
  });
  const int before = buttons().ticks();
  joystick.changed();
  runWake(buttons(), before);
  form->setYieldHook({});
  EXPECT_EQ(directionTicksRightAfter, directionTicksBefore);
  EXPECT_EQ(input.transcript(), "leftdown move(4,0) leftup");
}

struct ControlCase {
  const char* what;
  std::function<void(app::MainWindow&)> before;  // while the polls still tick
  std::function<void(app::MainWindow&)> change;  // while they sleep
  const char* transcript;                        // of the first ticks after the wake
};

class ControlChanges : public PollSleep, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlChanges, WakeTheSleepingPolls) {
  form->controls().oneClick->setChecked(false);
  joystick.set(0, FakeJoystick::rest(8));  // an unassigned button held
  GetParam().before(*form);
  tickBoth(2);
  ASSERT_TRUE(buttons().asleep());
  ASSERT_TRUE(directions().asleep());
  ASSERT_EQ(input.transcript(), "");
  now += 5s;
  const int before = buttons().ticks() + directions().ticks();
  GetParam().change(*form);
  idleOnce(before);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !buttons().waking() && !directions().waking(); }, 5000));
  EXPECT_GT(buttons().ticks() + directions().ticks(), before) << "neither poll woke";
  EXPECT_EQ(input.transcript(), GetParam().transcript);
}

const auto kNothing = [](app::MainWindow&) {};

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlChanges,
    ::testing::Values(
        ControlCase{"a threshold set to the rest value", kNothing,
                    [](app::MainWindow& f) { f.controls().leftThreshold->setText("32767"); }, "move(-4,0)"},
        ControlCase{"the keyboard box", [](app::MainWindow& f) { f.keyList().append("eight", 8); },
                    [](app::MainWindow& f) { f.controls().activateKeyboard->setChecked(true); }, "key(eight)"},
        ControlCase{"the key list", [](app::MainWindow& f) { f.controls().activateKeyboard->setChecked(true); },
                    [](app::MainWindow& f) { f.keyList().append("eight", 8); }, "key(eight)"},
        ControlCase{"the key list loaded whole",
                    [](app::MainWindow& f) { f.controls().activateKeyboard->setChecked(true); },
                    [](app::MainWindow& f) { f.keyList().replaceAll({{"a", 1}, {"eight", 8}}); },
                    "key(eight)"},
        ControlCase{"the mouse box", [](app::MainWindow& f) {
                      f.controls().activateMouse->setChecked(false);
                      f.controls().leftThreshold->setText("32767");
                    },
                    [](app::MainWindow& f) { f.controls().activateMouse->setChecked(true); }, "move(-4,0)"},
        ControlCase{"the selected controller", kNothing,
                    [](app::MainWindow& f) { f.controls().deviceList->setCurrentIndex(1); }, "move(4,0)"}),
    NamedByWhat{});

// As a prompt or a load of the settings changes it: captions have no change
// signal, so the poll looks at them before the window waits for its next event.
TEST_F(PollSleep, ACaptionChangedWhileAsleepIsActedOnWithoutTheControllerMoving) {
  form->controls().oneClick->setChecked(false);
  joystick.set(0, FakeJoystick::rest(8));
  tickBoth(2);
  ASSERT_TRUE(buttons().asleep());
  now += 5s;
  const int before = buttons().ticks();
  const int beforeBoth = before + directions().ticks();
  form->controls().increaseStepCode->setText("8");
  idleOnce(beforeBoth);
  runWake(buttons(), before);
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 5);
}

TEST_F(PollSleep, AThresholdAtTheRestValueKeepsThePollTicking) {
  form->controls().leftThreshold->setText("32767");
  ticks(directions(), 5);
  EXPECT_FALSE(directions().asleep());
  EXPECT_TRUE(form->controls().directionPollTimer->isActive());
  EXPECT_EQ(input.transcript(), "move(-4,0) move(-4,0) move(-4,0) move(-4,0) move(-4,0)");
}

TEST_F(PollSleep, AStickHeldWithoutOneClickKeepsThePollTicking) {
  form->controls().oneClick->setChecked(false);
  joystick.set(0, FakeJoystick::at(65535, 32767));
  ticks(directions(), 3);
  EXPECT_FALSE(directions().asleep());
  EXPECT_EQ(input.transcript(), "move(4,0) move(4,0) move(4,0)");
}

TEST_F(PollSleep, SwitchingOffAndOnAgainStartsTheTimerWithTheDelay) {
  tickBoth(2);
  form->controls().activateVornic->click();  // off
  EXPECT_FALSE(buttons().switchedOn());
  EXPECT_FALSE(form->controls().buttonPollTimer->isActive());
  joystick.changed();
  EXPECT_FALSE(buttons().waking());  // a switched-off poll does not wake
  form->controls().activateVornic->click();  // on
  EXPECT_TRUE(form->controls().buttonPollTimer->isActive());
  EXPECT_EQ(form->controls().buttonPollTimer->interval(), 1000);
}

// The change comes after the tick's read, while its closing yields run: had the
// poll gone to sleep on that read, the press would wait for the next change.
TEST_F(PollSleep, AChangeAnnouncedDuringATickKeepsThePollAwakeForTheNext) {
  form->controls().oneClick->setChecked(false);
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("eight", 8);
  ticks(buttons(), 1);
  onYield([this](int n) {
    if (n != 1) return;
    joystick.set(0, FakeJoystick::rest(8));
    joystick.changed();
  });
  ticks(buttons(), 1);
  form->setYieldHook({});
  EXPECT_FALSE(buttons().asleep());
  ticks(buttons(), 1);
  EXPECT_EQ(input.transcript(), "key(eight)");
}

// The timer's events during a release wait would only be skipped: the timer
// stops, and the tick after the wait follows at once, as the overdue timer did.
TEST_F(PollSleep, ATickInsideAReleaseWaitStopsItsTimerAndTheNextFollowsAtOnce) {
  joystick.set(0, FakeJoystick::rest(1));  // the left button's code
  bool timerDuringTheWait = true;
  onYield([&](int n) {
    if (n == 1) buttons().onTimeout();  // the timer fires during the wait
    if (n == 2) timerDuringTheWait = form->controls().buttonPollTimer->isActive();
    if (n == 3) {
      joystick.set(0, FakeJoystick::rest(0));
      joystick.changed();
    }
    // The wait idles until the next window event: one for each pass.
    QMetaObject::invokeMethod(form.get(), [] {}, Qt::QueuedConnection);
  });
  ticks(buttons(), 1);
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_FALSE(timerDuringTheWait);
  EXPECT_EQ(buttons().ticks(), 1);  // the skipped event was no tick
  ASSERT_TRUE(buttons().waking());
  EXPECT_EQ(buttons().wakeDelay(), 0ms);
}

struct SpacingCase {
  const char* what;
  std::chrono::microseconds sinceLastTick;
  std::chrono::milliseconds firstTickIn;
};

class TickSpacing : public PollSleep, public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(TickSpacing, TheDelayBoundsTheFirstTickAfterAWake) {
  ticks(directions(), 2);
  ASSERT_TRUE(directions().asleep());
  now += GetParam().sinceLastTick;
  joystick.changed();
  ASSERT_TRUE(directions().waking());
  EXPECT_EQ(directions().wakeDelay(), GetParam().firstTickIn);
}

INSTANTIATE_TEST_SUITE_P(
    Spacing, TickSpacing,
    ::testing::Values(SpacingCase{"right after the last tick", 0us, 1000ms},
                      SpacingCase{"ten milliseconds after it", 10ms, 990ms},
                      SpacingCase{"a fraction short of the delay rounds up", 999'500us, 1ms},
                      SpacingCase{"one delay after it: at once", 1000ms, 0ms},
                      SpacingCase{"long after it: at once", 60s, 0ms}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::testing
