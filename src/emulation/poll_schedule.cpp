#include "emulation/poll_schedule.h"

#include <QAbstractEventDispatcher>
#include <utility>

#include "controller/controller.h"

namespace vornic::emulation {

const char* toString(ScheduleState state) {
  switch (state) {
    case ScheduleState::Off:
      return "off";
    case ScheduleState::Ticking:
      return "ticking";
    case ScheduleState::Overdue:
      return "overdue";
    case ScheduleState::Asleep:
      return "asleep";
    case ScheduleState::Waking:
      return "waking";
  }
  return "?";
}

const char* toString(ScheduleEvent event) {
  switch (event) {
    case ScheduleEvent::SwitchedOn:
      return "switched on";
    case ScheduleEvent::SwitchedOff:
      return "switched off";
    case ScheduleEvent::Restarted:
      return "restarted";
    case ScheduleEvent::TimerFired:
      return "timer fired";
    case ScheduleEvent::TickEndedIdle:
      return "tick ended idle";
    case ScheduleEvent::TickEndedBusy:
      return "tick ended busy";
    case ScheduleEvent::ControllerChanged:
      return "controller changed";
    case ScheduleEvent::ControlsChanged:
      return "controls changed";
    case ScheduleEvent::FirstTickDue:
      return "first tick due";
  }
  return "?";
}

PollSchedule::PollSchedule(QTimer& timer, Poll& poll, controller::ControllerLink& link, Clock clock)
    : timer_(timer),
      poll_(poll),
      link_(link),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
  wakeTimer_.setSingleShot(true);
  wakeTimer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // The toolkit never brings a timer's event again from inside that event, so
    // a tick run there would keep this poll's ticks out of every wait nested in
    // it (the direction poll's wait for the centre inside the button poll's
    // closing yields). Started anew, the timer is free to come again, one delay
    // from then. Only a tick that yields needs that, and it costs a timer's
    // removal and registration: it is done at the tick's first yield.
    // An event nested in the tick's yield comes after that yield took the flag.
    restartOnYield_ = !poll_.running();
    onTimeout();
    restartOnYield_ = false;
  });
  link_.addBeforeYield(this, [this] {
    if (std::exchange(restartOnYield_, false) && timer_.isActive()) timer_.start();
  });
  connect(&wakeTimer_, &QTimer::timeout, this, [this] { handle(ScheduleEvent::FirstTickDue); });
  // Captions have no change signal: before the window waits for its next event,
  // a sleeping poll looks whether what it reads was changed by the events just
  // handled. Nothing runs while the window is idle.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (asleep()) wakeIfControlsChanged();
    });
  }
}

PollSchedule::~PollSchedule() {
  link_.removeBeforeYield(this);
  link_.removeTicksAfterAnnouncement(this);
}

void PollSchedule::restart(int delayMs) {
  stopTimers();
  timer_.setInterval(delayMs);
  handle(ScheduleEvent::Restarted);
}

void PollSchedule::wakeIfControlsChanged() {
  if (asleep() && poll_.controlsChanged()) handle(ScheduleEvent::ControlsChanged);
}

void PollSchedule::handle(ScheduleEvent event) {
  using S = ScheduleState;
  using E = ScheduleEvent;
  switch (event) {
    case E::SwitchedOn:
    case E::Restarted:
      // Switched on only from off; re-timed only while on: only the activation
      // box switches a poll on or off, so that its tick says whether the polls run.
      if ((event == E::SwitchedOn) != (state_ == S::Off)) return;
      stopTimers();
      announcedSinceLastTick_ = false;  // nothing yet says what the next read may miss
      state_ = S::Ticking;
      timer_.start();
      return;

    case E::SwitchedOff:
      stopTimers();
      state_ = S::Off;
      return;

    case E::TimerFired:
      // Off, asleep or waking, the timer is stopped: nothing to do.
      if (state_ != S::Ticking && state_ != S::Overdue) return;
      if (poll_.running()) {
        // The tick outlasts the delay, inside a release wait: the events that the
        // poll would skip only wake the window. The tick after it follows at
        // once, as the overdue timer would have brought it.
        timer_.stop();
        state_ = S::Overdue;
        return;
      }
      runTick();
      return;

    case E::TickEndedIdle:
      if (state_ == S::Ticking || state_ == S::Overdue) fallAsleep();
      return;

    case E::TickEndedBusy:
      // Off, asleep (a tick nested in this one slept) or waking: as they are.
      if (state_ == S::Overdue) {
        state_ = S::Waking;
        wakeTimer_.start(0);
      }
      return;

    case E::ControllerChanged:
      ++changes_;
      if (state_ == S::Asleep) beginWaking(true);
      return;

    case E::ControlsChanged:
      if (state_ != S::Asleep) return;
      ++changes_;
      beginWaking(false);
      return;

    case E::FirstTickDue:
      if (state_ == S::Waking) firstTick();
      return;
  }
}

void PollSchedule::runTick() {
  lastTickStart_ = clock_();
  ++ticks_;
  emit tickStarted();
  const unsigned changesBefore = changes_;
  // A read counts only when every change after it will be announced: that was
  // found at the end of the tick before, and no spell without news came since.
  const bool readIsCovered = announcedSinceLastTick_ && link_.unannouncedSpells() == unannouncedAtLastTick_;
  poll_.onTimer();
  // Switched off, or put to sleep by a tick nested in this one's yields: as it is.
  if (state_ != ScheduleState::Ticking && state_ != ScheduleState::Overdue) return;
  // Only where the controller's changes are announced: elsewhere the clock is
  // the only way to learn of them. A change announced while the tick ran may
  // have come after its read, and a control changed in its yields after it
  // looked: the next tick must see them.
  const bool quiet = poll_.nextTickIsIdle() && changes_ == changesBefore && !poll_.controlsChanged();
  announcedSinceLastTick_ = quiet && link_.changesAnnounced();
  const bool lapsed = link_.unannouncedSpells() != unannouncedAtLastTick_;
  unannouncedAtLastTick_ = link_.unannouncedSpells();
  handle(announcedSinceLastTick_ && readIsCovered && !lapsed ? ScheduleEvent::TickEndedIdle
                                                                  : ScheduleEvent::TickEndedBusy);
}

void PollSchedule::stopTimers() {
  timer_.stop();
  wakeTimer_.stop();
}

void PollSchedule::fallAsleep() {
  stopTimers();
  state_ = ScheduleState::Asleep;
}

std::chrono::milliseconds PollSchedule::restOfDelay() const {
  // The delay keeps its meaning: two ticks never come closer than it.
  const auto delay = std::chrono::milliseconds(timer_.interval());
  if (ticks_ == 0) return std::chrono::milliseconds(0);
  const auto since = clock_() - lastTickStart_;
  if (since >= delay) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(delay - since);
}

void PollSchedule::beginWaking(bool byController) {
  state_ = ScheduleState::Waking;
  const auto rest = restOfDelay();
  wakeTimer_.start(rest);
  // Due now and woken by the node's own readiness: the first tick runs in that
  // event once every poll has been woken, not from the timer one turn of the
  // event loop later. The timer stays set: should an earlier poll's first tick
  // yield into a wait, this one's comes inside that wait, as from any timer.
  // Never inside another handler's yield: the tick, and a release wait in it,
  // would hold that handler until it ended.
  if (byController && rest.count() == 0 && link_.mayTickAfterAnnouncement()) {
    link_.tickAfterAnnouncement(this, [this] { handle(ScheduleEvent::FirstTickDue); });
  }
}

void PollSchedule::firstTick() {
  wakeTimer_.stop();
  state_ = ScheduleState::Ticking;
  timer_.start();  // the next tick one delay after this one, as the timer ticks
  handle(ScheduleEvent::TimerFired);
}

}  // namespace vornic::emulation
