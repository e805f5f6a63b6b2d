#pragma once
// The joystick test: joystickTestButton (a toggle, pressed while the test runs) switches
// joystickTestTimer on and off; each tick shows the selected controller's x, y and button code,
// or nothing while that controller is gone.
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace vornic::controller {

class ControllerLink;

inline const QString kActivateTestCaption = QStringLiteral("Activate Joystick Test");
inline const QString kDeactivateTestCaption = QStringLiteral("Deactivate Joystick Test");

struct JoystickTestControls {
  QAbstractButton* joystickTestButton = nullptr;
  QTimer* joystickTestTimer = nullptr;
  QLabel* joystickX = nullptr;
  QLabel* joystickY = nullptr;
  QLabel* joystickButtons = nullptr;
  // Told after each tick whether the selected controller is connected.
  std::function<void(bool)> connectionSeen;
};

void toggleJoystickTest(const JoystickTestControls& c);
void showJoystickState(ControllerLink& link, const JoystickTestControls& c);

}  // namespace vornic::controller
