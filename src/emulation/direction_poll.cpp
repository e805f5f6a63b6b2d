#include "emulation/direction_poll.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "controller/controller.h"
#include "platform/input/input.h"

namespace vornic::emulation {

void DirectionPoll::onTimer() {
  track([this](const DirectionSettings& settings) { return tick(settings); });
}

DirectionSettings DirectionPoll::readControls() const {
  return {c_.downThreshold->text(),      c_.upThreshold->text(),       c_.rightThreshold->text(),
          c_.leftThreshold->text(),      c_.stepSize->text(),          c_.activateMouse->isChecked(),
          c_.assignToKeyboard->isChecked(), c_.oneClick->isChecked()};
}

// One tick; true when it moved, typed or waited.
bool DirectionPoll::tick(const DirectionSettings& settings) {
  // The snapshot keeps the last good values when a read fails; acting on them
  // would repeat the last deflection on every tick until the controller returns.
  if (link_.readSelected() != platform::ReadStatus::Ok) return false;
  // The values this tick compares, before a wait reads again.
  const controller::ControllerReading reading = link_.snapshot;

  const QLocale locale;  // the user's, for thresholds as they typed them
  const DirectionActions actions = decideDirections(settings, reading, locale);
  for (const DirectionAction& action : actions) {
    switch (action.kind) {
      case DirectionAction::Kind::Move:
        input_.move(action.dx, action.dy);
        break;
      case DirectionAction::Kind::Type:
        input_.typeKeys(action.keys);
        break;
      case DirectionAction::Kind::WaitForCentre:
        controller::WaitForCentre(link_);
        break;
    }
  }
  return !actions.empty();
}

}  // namespace vornic::emulation
