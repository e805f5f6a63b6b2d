#pragma once
// The direction poll (directionPollTimer): a stick position equal to a threshold moves the
// pointer by the step size and/or types the arrow key.
#include <QLocale>
#include <QString>
#include <optional>

#include "emulation/poll_schedule.h"
#include "platform/controller/joystick.h"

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

class DirectionPoll final : public Poll {
 public:
  DirectionPoll(controller::ControllerLink& link, platform::InputInjector& input,
                DirectionControls controls)
      : link_(link), input_(input), c_(controls) {}

  // One tick. A tick that comes while an earlier one is still waiting is skipped,
  // so that "One click" holds.
  void onTimer() override;
  bool running() const override { return running_; }
  bool nextTickIsIdle() const override { return nextTickIsIdle_; }
  bool controlsChanged() const override;

 private:
  // What a tick's outcome depends on besides the controller: compared, not used.
  struct Seen {
    std::uint32_t controllerId = 0;
    QString left, right, up, down, step;
    bool mouse = false, keys = false, oneClick = false;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  using Read = PollRead;
  Seen controlsNow() const;
  bool tick(Read& read);

  controller::ControllerLink& link_;
  platform::InputInjector& input_;
  DirectionControls c_;
  bool running_ = false;
  bool nextTickIsIdle_ = false;
  std::optional<Seen> lastSeen_;
};

}  // namespace vornic::emulation
