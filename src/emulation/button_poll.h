#pragma once
// The button poll (buttonPollTimer): the controller's button code presses and holds mouse
// buttons, changes the step size and types key-list entries.
#include <QString>

class QCheckBox;
class QLabel;
class QScrollBar;

namespace vornic::platform {
class InputInjector;
}
namespace vornic::controller {
class ControllerLink;
}
namespace vornic::persistence {
class KeyListModel;
}

namespace vornic::emulation {

struct ButtonControls {
  QCheckBox* activateMouse = nullptr;
  QCheckBox* activateKeyboard = nullptr;
  QCheckBox* oneClick = nullptr;
  QLabel* leftButtonCode = nullptr;
  QLabel* middleButtonCode = nullptr;
  QLabel* rightButtonCode = nullptr;
  QLabel* increaseStepCode = nullptr;
  QLabel* decreaseStepCode = nullptr;
  QScrollBar* stepSizeSpin = nullptr;  // its change event mirrors the value in the step-size label
  persistence::KeyListModel* keyList = nullptr;
};

class ButtonPoll {
 public:
  static constexpr int kClosingYields = 1000;

  ButtonPoll(controller::ControllerLink& link, platform::InputInjector& input, ButtonControls controls)
      : link_(link), input_(input), c_(controls) {}

  // One tick; skipped while an earlier tick is still running.
  void onTimer();
  bool running() const { return running_; }
  // Why the last tick ended early ("" when it ran to its end); never shown in a box.
  const QString& lastFailure() const { return lastFailure_; }

 private:
  bool tick();
  controller::ControllerLink& link_;
  platform::InputInjector& input_;
  ButtonControls c_;
  bool running_ = false;
  QString lastFailure_;
};

}  // namespace vornic::emulation
