#pragma once
// The joystick test: Command2 switches Timer3 on and off; each tick shows the
// selected controller's x, y and button code.
#include <QString>

class QAbstractButton;
class QLabel;
class QTimer;

namespace vornic::controller {

class ControllerLink;

inline const QString kActivateTestCaption = QStringLiteral("Activate Joystick Test");
inline const QString kDeactivateTestCaption = QStringLiteral("Deactivate Joystick Test");

struct JoystickTestControls {
  QAbstractButton* Command2 = nullptr;
  QTimer* Timer3 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label18 = nullptr;
};

void Command2_Click(const JoystickTestControls& c);
void Timer3_Timer(ControllerLink& link, const JoystickTestControls& c);

}  // namespace vornic::controller
