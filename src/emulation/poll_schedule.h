#pragma once
// When a poll's ticks run. The window switches a poll's timer on and off and sets
// its delay as before; in between, a poll sleeps while its next tick could only do
// the same nothing as the last one, and wakes when the controller or one of the
// controls that it reads changes.
//
// The schedule is a small state machine: every way in (the window's switches,
// the timers, a change of the controller or of a control, the end of a tick)
// is an event handed to handle(), which holds every transition in one place.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/controller/joystick.h"

namespace vornic::controller {
class ControllerLink;
}

namespace vornic::emulation {

// What the schedule needs of a poll.
class Poll {
 public:
  virtual ~Poll() = default;
  // One tick; a tick that comes while an earlier one is still running is skipped.
  virtual void onTimer() = 0;
  virtual bool running() const = 0;
  // After a tick: whether it did nothing, so that a tick with the same read and
  // the same controls would do nothing either. Whether the read and the
  // controls can still change is the schedule's to know.
  virtual bool nextTickIsIdle() const = 0;
  // Whether a control that the poll reads differs from what its last tick saw.
  virtual bool controlsChanged() const = 0;
};

enum class ScheduleState {
  Off,      // switched off: neither timer runs
  Ticking,  // on the window's timer, a tick each delay
  Overdue,  // the timer came while a tick was still inside a wait: stopped until it ends
  Asleep,   // the next tick could only repeat the last one's nothing: no timer runs
  Waking,   // woken: the first tick comes when the rest of the delay has passed
};

enum class ScheduleEvent {
  SwitchedOn,         // the activation box, from off
  SwitchedOff,        // the activation box, from on; the window closing
  Restarted,          // a new timer delay: re-timed, off or on as it was
  TimerFired,         // the window's timer
  TickEndedIdle,      // a tick did nothing, and nothing it read can have changed since its read
  TickEndedBusy,      // any other end of a tick
  ControllerChanged,  // the controller's node announced a change
  ControlsChanged,    // a control that the poll reads differs from what its last tick saw
  FirstTickDue,       // the rest of the delay since the last tick has passed
};

const char* toString(ScheduleState state);
const char* toString(ScheduleEvent event);

class PollSchedule final : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // timer is the window's timer for this poll: it holds the delay and ticks at it
  // while the poll is awake. clock is for tests; the default is the steady clock.
  PollSchedule(QTimer& timer, Poll& poll, controller::ControllerLink& link, Clock clock = {});
  ~PollSchedule() override;
  PollSchedule(const PollSchedule&) = delete;
  PollSchedule& operator=(const PollSchedule&) = delete;
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Switched on: ticking or asleep. The window's switches:
  bool switchedOn() const { return state_ != ScheduleState::Off; }
  void switchOn() { handle(ScheduleEvent::SwitchedOn); }
  void switchOff() { handle(ScheduleEvent::SwitchedOff); }
  // A new delay: the timer's new interval; a poll that is on starts its delay
  // anew, one that is off stays off.
  void restart(int delayMs);

  // The timer's event: one tick, then sleep when the next could not act.
  void onTimeout() { handle(ScheduleEvent::TimerFired); }
  // The controller may have changed: the next tick runs at once, but never
  // closer than the delay to the last one.
  void wake() { handle(ScheduleEvent::ControllerChanged); }
  // A control may have changed: wakes the poll if one did.
  void wakeIfControlsChanged();

  // Every transition of the schedule.
  void handle(ScheduleEvent event);
  ScheduleState state() const { return state_; }

  bool asleep() const { return state_ == ScheduleState::Asleep; }
  // While waking: how long until the first tick (the rest of the delay).
  bool waking() const { return state_ == ScheduleState::Waking; }
  std::chrono::milliseconds wakeDelay() const { return std::chrono::milliseconds(wakeTimer_.interval()); }
  int ticks() const { return ticks_; }

 signals:
  // At the start of every tick that runs (not of one skipped as still running).
  void tickStarted();

 private:
  // The effects the transitions share.
  void runTick();
  void stopTimers();
  void fallAsleep();
  void beginWaking(bool byController);
  void firstTick();
  std::chrono::milliseconds restOfDelay() const;

  QTimer& timer_;
  Poll& poll_;
  controller::ControllerLink& link_;
  Clock clock_;
  QTimer wakeTimer_;
  ScheduleState state_ = ScheduleState::Off;
  unsigned changes_ = 0;            // announcements and wakes, in any state
  // Whether every change since the last tick's end will be announced: that
  // tick's end found the changes announced, and no spell without news came since.
  bool announcedSinceLastTick_ = false;
  unsigned unannouncedAtLastTick_ = 0;
  bool restartOnYield_ = false;     // in the timer's event, before the tick's first yield
  std::chrono::steady_clock::time_point lastTickStart_{};
  int ticks_ = 0;
};

}  // namespace vornic::emulation
