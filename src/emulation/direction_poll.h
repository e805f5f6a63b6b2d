#pragma once
// The direction poll (directionPollTimer): a stick position equal to a threshold moves the
// pointer by the step size and/or types the arrow key.
#include "emulation/direction_decision.h"
#include "emulation/poll_core.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vornic::platform {
class InputInjector;
}
namespace vornic::controller {
class ControllerLink;
}

namespace vornic::emulation {

struct DirectionControls {
  QLineEdit* leftThreshold = nullptr;
  QLineEdit* rightThreshold = nullptr;
  QLineEdit* upThreshold = nullptr;
  QLineEdit* downThreshold = nullptr;
  QLabel* stepSize = nullptr;
  QCheckBox* activateMouse = nullptr;
  QCheckBox* assignToKeyboard = nullptr;
  QCheckBox* oneClick = nullptr;
};

class DirectionPoll final : public TrackedPoll<DirectionSettings> {
 public:
  DirectionPoll(controller::ControllerLink& link, platform::InputInjector& input,
                DirectionControls controls)
      : TrackedPoll(link), input_(input), c_(controls) {}

  // One tick. A tick that comes while an earlier one is still waiting is skipped,
  // so that "One click" holds.
  void onTimer() override;

 private:
  DirectionSettings readControls() const override;
  bool tick(const DirectionSettings& settings);

  platform::InputInjector& input_;
  DirectionControls c_;
};

}  // namespace vornic::emulation
