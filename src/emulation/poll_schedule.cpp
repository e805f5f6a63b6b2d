#include "emulation/poll_schedule.h"

#include <QAbstractEventDispatcher>
#include <utility>

#include "controller/controller.h"

namespace vornic::emulation {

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
  connect(&wakeTimer_, &QTimer::timeout, this, [this] { firstTickAfterWake(); });
  // Captions have no change signal: before the window waits for its next event,
  // a sleeping poll looks whether what it reads was changed by the events just
  // handled. Nothing runs while the window is idle.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (asleep()) wakeIfControlsChanged();
    });
  }
}

PollSchedule::~PollSchedule() { link_.removeBeforeYield(this); }

void PollSchedule::toggle() {
  if (on_) {
    switchOff();
  } else {
    on_ = true;
    asleep_ = false;
    timer_.start();
  }
}

void PollSchedule::switchOff() {
  on_ = false;
  asleep_ = false;
  timer_.stop();
  wakeTimer_.stop();
}

void PollSchedule::restart(int delayMs) {
  wakeTimer_.stop();
  timer_.stop();
  timer_.setInterval(delayMs);
  on_ = true;
  asleep_ = false;
  timer_.start();
}

void PollSchedule::onTimeout() {
  if (poll_.running()) {
    // The tick outlasts the delay, inside a release wait: the events that the
    // poll would skip only wake the window. The tick after it follows at once,
    // as the overdue timer would have brought it.
    timer_.stop();
    outlasted_ = true;
    return;
  }
  lastTickStart_ = clock_();
  ticked_ = true;
  ++ticks_;
  emit tickStarted();
  const unsigned changesBefore = changes_;
  poll_.onTimer();
  const bool outlasted = std::exchange(outlasted_, false);
  if (!on_ || asleep_) return;
  // Only where the controller's changes are announced: elsewhere the clock is
  // the only way to learn of them. A change announced while the tick ran may
  // have come after its read: the next tick must see it.
  if (poll_.nextTickIsIdle() && changes_ == changesBefore && link_.changesAnnounced()) {
    sleep();
  } else if (outlasted && !timer_.isActive() && !wakeTimer_.isActive()) {
    wakeTimer_.start(0);
  }
}

void PollSchedule::sleep() {
  asleep_ = true;
  timer_.stop();
  wakeTimer_.stop();
}

void PollSchedule::wake() {
  link_.noteAnnouncement();
  wakeUp(true);
}

void PollSchedule::wakeUp(bool byController) {
  ++changes_;
  if (!asleep()) return;
  asleep_ = false;
  wokenByController_ = byController;
  // The delay keeps its meaning: two ticks never come closer than it.
  const auto delay = std::chrono::milliseconds(timer_.interval());
  auto rest = std::chrono::milliseconds(0);
  if (ticked_) {
    const auto since = clock_() - lastTickStart_;
    if (since < delay) rest = std::chrono::ceil<std::chrono::milliseconds>(delay - since);
  }
  // From a timer even when due, so that the tick, and a release wait in it,
  // runs as every other tick does rather than inside the announcement.
  wakeTimer_.start(rest);
}

void PollSchedule::wakeIfControlsChanged() {
  if (asleep() && poll_.controlsChanged()) wakeUp(false);
}

void PollSchedule::firstTickAfterWake() {
  if (!on_) return;
  timer_.start();  // the next tick one delay after this one, as the timer ticks
  // Woken by the same change, both polls read the controller once between them.
  if (std::exchange(wokenByController_, false)) link_.shareNextRead();
  onTimeout();
}

}  // namespace vornic::emulation
