// The poll schedule's states and transitions, one event at a time: for each
// state a way to reach it, then one event, and what follows (the next state,
// the timers, whether a tick ran). The poll is scripted; time comes from a
// scripted clock and the window's timer never fires by itself.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <functional>

#include "controller/controller.h"
#include "emulation/poll_schedule.h"
#include "support/case_names.h"
#include "support/fake_joystick.h"

namespace vornic::testing {
namespace {

using namespace std::chrono_literals;
using emulation::ScheduleEvent;
using emulation::ScheduleState;

struct ScriptedPoll final : emulation::Poll {
  bool isRunning = false;
  bool didNothing = true;
  bool controlsDiffer = false;
  int ticks = 0;
  std::function<void()> duringTick;
  void onTimer() override {
    ++ticks;
    if (duringTick) duringTick();
  }
  bool running() const override { return isRunning; }
  bool nextTickIsIdle() const override { return didNothing; }
  bool controlsChanged() const override { return controlsDiffer; }
};

struct Rig {
  platform::FakeJoystick joystick;
  controller::ControllerLink link{joystick, [] { return 0; }, [] {}};
  QTimer timer;
  ScriptedPoll poll;
  std::chrono::steady_clock::time_point now{};
  emulation::PollSchedule schedule{timer, poll, link, [this] { return now; }};

  Rig() {
    joystick.plug(0, "Pad");
    joystick.announces = true;
    timer.setInterval(1000);  // long: it never fires during a case
  }
  void tick() {
    now += 1000ms;
    schedule.handle(ScheduleEvent::TimerFired);
  }
};

// The ways to reach each state.
void reachOff(Rig&) {}
void reachTicking(Rig& r) { r.schedule.handle(ScheduleEvent::SwitchedOn); }
// One idle tick since switching on: its end found the changes announced.
void reachTickingAfterATick(Rig& r) {
  reachTicking(r);
  r.tick();
}
void reachAsleep(Rig& r) {
  reachTicking(r);
  r.tick();  // the first tick after switching on: news not yet known to be told
  r.tick();
}
void reachWaking(Rig& r) {
  reachAsleep(r);
  r.now += 400ms;  // 600 ms of the delay left
  r.schedule.handle(ScheduleEvent::ControllerChanged);
}
void reachOverdue(Rig& r) {
  reachTicking(r);
  r.poll.isRunning = true;
  r.schedule.handle(ScheduleEvent::TimerFired);
  r.poll.isRunning = false;
}

enum class Poll { Idle, Busy, Running, ControllerChangesDuringTick, ControlsChangeDuringTick };

struct TransitionCase {
  const char* what;
  void (*reach)(Rig&);
  ScheduleState from;
  ScheduleEvent event;
  Poll poll;
  ScheduleState to;
  bool timerOn;
  int ticksRun;
  int wakeInMs;  // the first tick's delay while waking; -1: not waking
};

class ScheduleTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(ScheduleTransitions, LeadToTheNextStateWithItsTimers) {
  const TransitionCase& c = GetParam();
  Rig r;
  c.reach(r);
  ASSERT_EQ(r.schedule.state(), c.from) << "reached " << toString(r.schedule.state());
  switch (c.poll) {
    case Poll::Idle:
      break;
    case Poll::Busy:
      r.poll.didNothing = false;
      break;
    case Poll::Running:
      r.poll.isRunning = true;
      break;
    case Poll::ControllerChangesDuringTick:
      r.poll.duringTick = [&r] { r.schedule.handle(ScheduleEvent::ControllerChanged); };
      break;
    case Poll::ControlsChangeDuringTick:
      r.poll.duringTick = [&r] { r.poll.controlsDiffer = true; };
      break;
  }
  const int ticksBefore = r.poll.ticks;
  r.now += 1000ms;
  r.schedule.handle(c.event);
  EXPECT_STREQ(toString(r.schedule.state()), toString(c.to)) << toString(c.event) << " in " << toString(c.from);
  EXPECT_EQ(r.timer.isActive(), c.timerOn);
  EXPECT_EQ(r.poll.ticks - ticksBefore, c.ticksRun);
  EXPECT_EQ(r.schedule.waking(), c.wakeInMs >= 0);
  if (c.wakeInMs >= 0) {
    EXPECT_EQ(r.schedule.wakeDelay(), std::chrono::milliseconds(c.wakeInMs));
  }
}

using S = ScheduleState;
using E = ScheduleEvent;
INSTANTIATE_TEST_SUITE_P(
    States, ScheduleTransitions,
    ::testing::Values(
        TransitionCase{"off switched on ticks", reachOff, S::Off, E::SwitchedOn, Poll::Idle, S::Ticking, true, 0, -1},
        TransitionCase{"off ignores the controller", reachOff, S::Off, E::ControllerChanged, Poll::Idle, S::Off,
                       false, 0, -1},
        TransitionCase{"off ignores a stray timer event", reachOff, S::Off, E::TimerFired, Poll::Idle, S::Off, false,
                       0, -1},
        TransitionCase{"off restarted stays off", reachOff, S::Off, E::Restarted, Poll::Idle, S::Off, false, 0, -1},
        TransitionCase{"ticking restarted ticks anew", reachTickingAfterATick, S::Ticking, E::Restarted, Poll::Idle,
                       S::Ticking, true, 0, -1},
        TransitionCase{"waking restarted ticks", reachWaking, S::Waking, E::Restarted, Poll::Idle, S::Ticking, true, 0,
                       -1},
        TransitionCase{"the first tick after switching on stays awake", reachTicking, S::Ticking, E::TimerFired,
                       Poll::Idle, S::Ticking, true, 1, -1},
        TransitionCase{"an idle tick after an announced one sleeps", reachTickingAfterATick, S::Ticking, E::TimerFired,
                       Poll::Idle, S::Asleep, false, 1, -1},
        TransitionCase{"a busy tick keeps ticking", reachTickingAfterATick, S::Ticking, E::TimerFired, Poll::Busy,
                       S::Ticking, true, 1, -1},
        TransitionCase{"a change announced during the tick keeps it awake", reachTickingAfterATick, S::Ticking,
                       E::TimerFired, Poll::ControllerChangesDuringTick, S::Ticking, true, 1, -1},
        TransitionCase{"a control changed during the tick keeps it awake", reachTickingAfterATick, S::Ticking,
                       E::TimerFired, Poll::ControlsChangeDuringTick, S::Ticking, true, 1, -1},
        TransitionCase{"the timer during a running tick is overdue", reachTickingAfterATick, S::Ticking,
                       E::TimerFired, Poll::Running, S::Overdue, false, 0, -1},
        TransitionCase{"ticking switched off", reachTicking, S::Ticking, E::SwitchedOff, Poll::Idle, S::Off, false, 0,
                       -1},
        TransitionCase{"asleep woken by the controller", reachAsleep, S::Asleep, E::ControllerChanged, Poll::Idle,
                       S::Waking, false, 0, 0},
        TransitionCase{"asleep woken by a control", reachAsleep, S::Asleep, E::ControlsChanged, Poll::Idle,
                       S::Waking, false, 0, 0},
        TransitionCase{"asleep ignores a stray timer event", reachAsleep, S::Asleep, E::TimerFired, Poll::Idle,
                       S::Asleep, false, 0, -1},
        TransitionCase{"asleep restarted ticks", reachAsleep, S::Asleep, E::Restarted, Poll::Idle, S::Ticking, true, 0,
                       -1},
        TransitionCase{"asleep switched off", reachAsleep, S::Asleep, E::SwitchedOff, Poll::Idle, S::Off, false, 0,
                       -1},
        TransitionCase{"woken, a first tick that does nothing sleeps again", reachWaking, S::Waking, E::FirstTickDue,
                       Poll::Idle, S::Asleep, false, 1, -1},
        TransitionCase{"woken, a first tick that acts ticks on", reachWaking, S::Waking, E::FirstTickDue, Poll::Busy,
                       S::Ticking, true, 1, -1},
        TransitionCase{"woken, a stray timer event does not tick", reachWaking, S::Waking, E::TimerFired, Poll::Idle,
                       S::Waking, false, 0, 600},
        TransitionCase{"woken and switched off", reachWaking, S::Waking, E::SwitchedOff, Poll::Idle, S::Off, false, 0,
                       -1},
        TransitionCase{"overdue, a busy end brings the next tick at once", reachOverdue, S::Overdue, E::TickEndedBusy,
                       Poll::Idle, S::Waking, false, 0, 0},
        TransitionCase{"overdue, an idle end sleeps", reachOverdue, S::Overdue, E::TickEndedIdle, Poll::Idle,
                       S::Asleep, false, 0, -1},
        TransitionCase{"overdue switched off", reachOverdue, S::Overdue, E::SwitchedOff, Poll::Idle, S::Off, false, 0,
                       -1}),
    NamedByWhat{});

// Where changes cannot be announced the clock is the only way to learn of
// them: the poll never sleeps, however idle.
TEST(ScheduleTransitions, AControllerWithoutNewsKeepsThePollTicking) {
  Rig r;
  r.joystick.announces = false;
  r.schedule.handle(ScheduleEvent::SwitchedOn);
  for (int i = 0; i < 5; ++i) r.tick();
  EXPECT_STREQ(toString(r.schedule.state()), "ticking");
  EXPECT_TRUE(r.timer.isActive());
}

// A read made in a spell without news may have missed a change that nothing
// will announce: the tick after the news came back must read again before sleeping.
TEST(ScheduleTransitions, ASpellWithoutNewsAtATicksEndKeepsThePollAwakeForOneMoreRead) {
  Rig r;
  r.schedule.handle(ScheduleEvent::SwitchedOn);
  r.tick();
  r.joystick.announces = false;  // the next look finds no news told
  r.tick();
  r.joystick.announces = true;
  r.tick();  // read with news told, but the spell ended since the last look
  EXPECT_STREQ(toString(r.schedule.state()), "ticking");
  r.tick();
  EXPECT_STREQ(toString(r.schedule.state()), "asleep");
}

}  // namespace
}  // namespace vornic::testing
