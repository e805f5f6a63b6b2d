#include "controller/joystick_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include "controller/controller.h"

namespace vornic::controller {

void toggleJoystickTest(const JoystickTestControls& c) {
  if (c.joystickTestButton->text() == kActivateTestCaption) {
    c.joystickTestButton->setText(kDeactivateTestCaption);
    c.joystickTestTimer->start();
  } else {
    c.joystickTestButton->setText(kActivateTestCaption);
    c.joystickTestTimer->stop();
  }
}

namespace {
// The fields are shown as the signed 32-bit values the program reads them as.
void show(QLabel* label, std::uint32_t field) {
  const QString text = QString::number(static_cast<std::int32_t>(field));
  if (label->text() != text) label->setText(text);  // skip repaints when nothing changed
}
}  // namespace

void showJoystickState(ControllerLink& link, const JoystickTestControls& c) {
  link.readSelected();
  show(c.joystickX, link.snapshot.x);
  show(c.joystickY, link.snapshot.y);
  show(c.joystickButtons, link.snapshot.buttons);
}

}  // namespace vornic::controller
