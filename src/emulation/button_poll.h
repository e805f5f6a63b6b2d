#pragma once
// The button poll (Timer1): the controller's button code presses and holds mouse
// buttons, changes the step size and types key-list entries.
#include <QString>

class QCheckBox;
class QLabel;
class QScrollBar;

namespace vornic::platform { class InputInjector; }
namespace vornic::controller { class ControllerLink; }
namespace vornic::persistence { class KeyListModel; }

namespace vornic::emulation {

struct ButtonControls {
  QCheckBox* Check1 = nullptr;  // Activate Mouse
  QCheckBox* Check3 = nullptr;  // Activate Keyboard
  QCheckBox* Check6 = nullptr;  // One click
  QLabel* Label13 = nullptr;    // left button code
  QLabel* Label15 = nullptr;    // middle
  QLabel* Label17 = nullptr;    // right
  QLabel* Label21 = nullptr;    // increase steps
  QLabel* Label23 = nullptr;    // decrease steps
  QScrollBar* VScroll1 = nullptr;  // step size
  persistence::KeyListModel* List1 = nullptr;
};

class ButtonPoll {
 public:
  static constexpr int kClosingYields = 1000;

  ButtonPoll(controller::ControllerLink& link, platform::InputInjector& input,
             ButtonControls controls)
      : link_(link), input_(input), c_(controls) {}

  // One tick; skipped while an earlier tick is still running.
  void Timer1_Timer();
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
