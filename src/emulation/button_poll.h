#pragma once
// The button poll (buttonPollTimer): the controller's button code presses and holds mouse
// buttons, changes the step size and types key-list entries.
#include <QObject>
#include <QString>

#include "emulation/button_decision.h"
#include "emulation/direction_poll.h"
#include "emulation/poll_core.h"
#include "emulation/press_filter.h"
#include "emulation/scroll.h"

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
  // The pointer options' controls; none, and the poll is as designed.
  const PointerOptionControls* options = nullptr;
};

// What a button-poll tick reads of the controls.
struct ButtonTickControls {
  ButtonSettings designed;
  PointerOptions options;
  friend bool operator==(const ButtonTickControls&, const ButtonTickControls&) = default;
};

class ButtonPoll final : public TrackedPoll<ButtonTickControls> {
 public:
  static constexpr int kClosingYields = 1000;

  ButtonPoll(controller::ControllerLink& link, platform::InputInjector& input, ButtonControls controls);

  // One tick; skipped while an earlier tick is still acting or waiting. Its
  // closing yields do not count: the direction poll's wait for the centre may
  // run inside them, and the buttons must act during that wait as during any.
  void onTimer() override;
  // Why the last tick ended early ("" when it ran to its end); never shown in a box.
  const QString& lastFailure() const { return lastFailure_; }
  void setClock(SecondsClock clock) { clock_ = std::move(clock); }
  // Lets go of the button that drag lock holds, if it holds one.
  void releaseDragLock();
  bool dragLockHolding() const { return dragLock_.holding(); }

 private:
  // The key list as a tick looks into it.
  struct KeyListRows final : JoyCodeRows {
    explicit KeyListRows(const persistence::KeyListModel& list) : list_(list) {}
    int findJoyCode(std::int32_t code) const override;
    const persistence::KeyListModel& list_;
  };

  ButtonTickControls readControls() const override;
  bool tick(const ButtonTickControls& controls, bool& didSomething);
  // The options' share of a tick, before the designed decision; true when they
  // took the code for themselves.
  bool actOnOptions(const PointerOptions& options, std::uint32_t code, double now, bool& didSomething);

  platform::InputInjector& input_;
  ButtonControls c_;
  KeyListRows keyListRows_;
  bool closingYields_ = false;
  QString lastFailure_;
  unsigned keyListRevision_ = 0;  // counts the key list's changes
  QObject keyListWatch_;          // ends the counting with the poll
  SecondsClock clock_ = steadySeconds;
  PressFilter pressFilter_;
  DragLock dragLock_;
  ScrollMotion scroll_;
};

}  // namespace vornic::emulation
