#pragma once
// The button poll (buttonPollTimer): the controller's button code presses and holds mouse
// buttons, changes the step size and types key-list entries.
#include <QObject>
#include <QString>
#include <optional>

#include "emulation/poll_schedule.h"
#include "platform/controller/joystick.h"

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

class ButtonPoll final : public Poll {
 public:
  static constexpr int kClosingYields = 1000;

  ButtonPoll(controller::ControllerLink& link, platform::InputInjector& input, ButtonControls controls);

  // One tick; skipped while an earlier tick is still acting or waiting. Its
  // closing yields do not count: the direction poll's wait for the centre may
  // run inside them, and the buttons must act during that wait as during any.
  void onTimer() override;
  bool running() const override { return running_; }
  bool nextTickIsIdle() const override { return nextTickIsIdle_; }
  bool controlsChanged() const override;
  // Why the last tick ended early ("" when it ran to its end); never shown in a box.
  const QString& lastFailure() const { return lastFailure_; }

 private:
  // What a tick's outcome depends on besides the controller: compared, not used.
  struct Seen {
    std::uint32_t controllerId = 0;
    bool mouse = false, keyboard = false, oneClick = false;
    QString left, middle, right, increase, decrease;
    int step = 0;
    unsigned keyListRevision = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  using Read = PollRead;
  Seen controlsNow() const;
  bool tick(Read& read, bool& didSomething);

  controller::ControllerLink& link_;
  platform::InputInjector& input_;
  ButtonControls c_;
  bool running_ = false;
  bool closingYields_ = false;
  QString lastFailure_;
  bool nextTickIsIdle_ = false;
  std::optional<Seen> lastSeen_;
  unsigned keyListRevision_ = 0;  // counts the key list's changes
  QObject keyListWatch_;          // ends the counting with the poll
};

}  // namespace vornic::emulation
