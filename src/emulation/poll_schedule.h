#pragma once
// When a poll's ticks run. The window switches a poll's timer on and off and sets
// its delay as before; in between, a poll sleeps while its next tick could only do
// the same nothing as the last one, and wakes when the controller or one of the
// controls that it reads changes.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/controller/joystick.h"

namespace vornic::controller {
class ControllerLink;
}

namespace vornic::emulation {

// One tick's controller read, as the next tick compares it: its status and values.
struct PollRead {
  platform::ReadStatus status = platform::ReadStatus::Ok;
  platform::ControllerReading values{};
  friend bool operator==(const PollRead&, const PollRead&) = default;
};

// What the schedule needs of a poll.
class Poll {
 public:
  virtual ~Poll() = default;
  // One tick; a tick that comes while an earlier one is still running is skipped.
  virtual void onTimer() = 0;
  virtual bool running() const = 0;
  // After a tick: whether it did nothing, with a read equal to the tick before it
  // and controls unchanged since, so that the next would do nothing either.
  virtual bool nextTickIsIdle() const = 0;
  // Whether a control that the poll reads differs from what its last tick saw.
  virtual bool controlsChanged() const = 0;
};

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
  bool switchedOn() const { return on_; }
  void toggle();
  void switchOff();
  // A new delay: off, the timer's new interval, on, as the timer delay does.
  void restart(int delayMs);

  // The timer's event: one tick, then sleep when the next could not act.
  void onTimeout();
  // The controller may have changed: the next tick runs at once, but never
  // closer than the delay to the last one.
  void wake();
  // A control may have changed: wakes the poll if one did.
  void wakeIfControlsChanged();

  bool asleep() const { return on_ && asleep_; }
  // While waking: how long until the first tick (the rest of the delay).
  bool waking() const { return wakeTimer_.isActive(); }
  std::chrono::milliseconds wakeDelay() const { return std::chrono::milliseconds(wakeTimer_.interval()); }
  int ticks() const { return ticks_; }

 signals:
  // At the start of every tick that runs (not of one skipped as still running).
  void tickStarted();

 private:
  void sleep();
  void wakeUp(bool byController);
  void firstTickAfterWake();

  QTimer& timer_;
  Poll& poll_;
  controller::ControllerLink& link_;
  Clock clock_;
  QTimer wakeTimer_;
  bool on_ = false;
  bool asleep_ = false;
  bool ticked_ = false;
  bool outlasted_ = false;  // the timer was stopped during a long tick
  unsigned changes_ = 0;    // wakes asked for, asleep or not
  bool wokenByController_ = false;
  bool restartOnYield_ = false;  // in the timer's event, before the tick's first yield
  std::chrono::steady_clock::time_point lastTickStart_{};
  int ticks_ = 0;
};

}  // namespace vornic::emulation
