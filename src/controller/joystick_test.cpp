#include "controller/joystick_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include "controller/controller.h"

namespace vornic::controller {

void Command2_Click(const JoystickTestControls& c) {
  if (c.Command2->text() == kActivateTestCaption) {
    c.Command2->setText(kDeactivateTestCaption);
    c.Timer3->start();
  } else {
    c.Command2->setText(kActivateTestCaption);
    c.Timer3->stop();
  }
}

namespace {
// The fields are shown as the signed 32-bit values the program reads them as.
void show(QLabel* label, std::uint32_t field) {
  const QString text = QString::number(static_cast<std::int32_t>(field));
  if (label->text() != text) label->setText(text);  // skip repaints when nothing changed
}
}  // namespace

void Timer3_Timer(ControllerLink& link, const JoystickTestControls& c) {
  link.readSelected();
  show(c.Label9, link.ControllerSnapshot.wXpos);
  show(c.Label10, link.ControllerSnapshot.wYpos);
  show(c.Label18, link.ControllerSnapshot.wButtons);
}

}  // namespace vornic::controller
