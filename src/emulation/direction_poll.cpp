#include "emulation/direction_poll.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "controller/controller.h"
#include "persistence/numbers.h"
#include "platform/input/input.h"

namespace vornic::emulation {

namespace {
struct Direction {
  QLineEdit* DirectionControls::*box;
  bool vertical;
  int dx, dy;  // unit vector, scaled by the step size
  const char* keys;
};

// In the order they are tested: Down, Up, Right, Left.
constexpr Direction kDirections[] = {
    {&DirectionControls::downThreshold, true, 0, +1, "{DOWN}"},
    {&DirectionControls::upThreshold, true, 0, -1, "{UP}"},
    {&DirectionControls::rightThreshold, false, +1, 0, "{RIGHT}"},
    {&DirectionControls::leftThreshold, false, -1, 0, "{LEFT}"},
};

struct RunningFlag {
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  bool& flag_;
};
}  // namespace

void DirectionPoll::onTimer() {
  if (running_) return;
  RunningFlag guard(running_);
  Seen seen = controlsNow();
  Read read;
  const bool didSomething = tick(read);
  nextTickIsIdle_ = !didSomething;
  lastSeen_ = std::move(seen);
}

DirectionPoll::Seen DirectionPoll::controlsNow() const {
  return {link_.selectedId(),
          c_.leftThreshold->text(),
          c_.rightThreshold->text(),
          c_.upThreshold->text(),
          c_.downThreshold->text(),
          c_.stepSize->text(),
          c_.activateMouse->isChecked(),
          c_.assignToKeyboard->isChecked(),
          c_.oneClick->isChecked()};
}

bool DirectionPoll::controlsChanged() const { return lastSeen_ != controlsNow(); }

// One tick; true when it moved, typed or waited. read is what its read gave.
bool DirectionPoll::tick(Read& read) {
  const QLocale locale;  // the user's, for thresholds as they typed them

  bool acted = false;
  bool didSomething = false;
  // The snapshot keeps the last good values when a read fails; acting on them
  // would repeat the last deflection on every tick until the controller returns.
  read.status = link_.readSelected();
  if (read.status != platform::ReadStatus::Ok) return false;
  // The values this tick compares, before a wait reads again.
  const controller::ControllerReading snapshot = link_.snapshot;
  read.values = snapshot;

  for (const Direction& d : kDirections) {
    const QString threshold = (c_.*d.box)->text();
    if (threshold.isEmpty()) continue;
    // A text that is not a number matches nothing: acting on it would send the
    // pointer running for as long as the poll runs.
    const std::optional<double> value = persistence::readNumber(threshold, locale);
    if (!value) continue;
    const auto axis = static_cast<std::int32_t>(d.vertical ? snapshot.y : snapshot.x);
    if (*value != static_cast<double>(axis)) continue;

    if (c_.activateMouse->isChecked()) {
      if (const auto step = persistence::readWholeNumber(c_.stepSize->text(), locale)) {
        input_.move(d.dx * *step, d.dy * *step);
        didSomething = true;
      }
    }
    if (c_.assignToKeyboard->isChecked()) {
      input_.typeKeys(d.keys);
      didSomething = true;
    }
    acted = true;
  }

  if (!c_.oneClick->isChecked()) acted = false;
  if (acted) controller::WaitForCentre(link_);
  return didSomething || acted;
}

}  // namespace vornic::emulation
