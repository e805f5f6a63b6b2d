#pragma once
// The direction poll (Timer2): a stick position equal to a threshold moves the
// pointer by the step size and/or types the arrow key.
#include <QLocale>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vornic::platform { class InputInjector; }
namespace vornic::controller { class ControllerLink; }

namespace vornic::emulation {

struct DirectionControls {
  QLineEdit* Text1 = nullptr;  // Left
  QLineEdit* Text2 = nullptr;  // Right
  QLineEdit* Text3 = nullptr;  // Up
  QLineEdit* Text4 = nullptr;  // Down
  QLabel* Label2 = nullptr;    // step size
  QCheckBox* Check1 = nullptr;  // Activate Mouse
  QCheckBox* Check4 = nullptr;  // Assign to keyboard
  QCheckBox* Check6 = nullptr;  // One click
};

class DirectionPoll {
 public:
  DirectionPoll(controller::ControllerLink& link, platform::InputInjector& input,
                DirectionControls controls)
      : link_(link), input_(input), c_(controls) {}

  // One tick. A tick that comes while an earlier one is still waiting is skipped,
  // so that "One click" holds.
  void Timer2_Timer();
  bool running() const { return running_; }

 private:
  controller::ControllerLink& link_;
  platform::InputInjector& input_;
  DirectionControls c_;
  bool running_ = false;
};

}  // namespace vornic::emulation
