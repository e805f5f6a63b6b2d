#include "controller/joystick_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include "controller/controller.h"

namespace vornic::controller {

void toggleJoystickTest(const JoystickTestControls& c) {
  const bool starting = c.joystickTestButton->text() == kActivateTestCaption;
  if (starting) {
    c.joystickTestButton->setText(kDeactivateTestCaption);
    c.joystickTestTimer->start();
  } else {
    c.joystickTestButton->setText(kActivateTestCaption);
    c.joystickTestTimer->stop();
  }
  // The pressed state follows the caption whatever toggled the button.
  c.joystickTestButton->setChecked(starting);
}

namespace {
// The fields are shown as the signed 32-bit values the program reads them as.
void show(QLabel* label, std::uint32_t field) {
  const QString text = QString::number(static_cast<std::int32_t>(field));
  if (label->text() != text) label->setText(text);  // skip repaints when nothing changed
}
}  // namespace

void showJoystickState(ControllerLink& link, const JoystickTestControls& c) {
  const ReadStatus status = link.readSelected();
  const bool gone = status == ReadStatus::Unplugged;
  if (c.connectionSeen) c.connectionSeen(!gone);
  // The last reading of a controller that went away would look like a live one.
  if (gone) {
    for (QLabel* label : {c.joystickX, c.joystickY, c.joystickButtons}) {
      if (!label->text().isEmpty()) label->clear();
    }
    return;
  }
  show(c.joystickX, link.snapshot.x);
  show(c.joystickY, link.snapshot.y);
  show(c.joystickButtons, link.snapshot.buttons);
}

}  // namespace vornic::controller
