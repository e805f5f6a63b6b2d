#pragma once
// A key string that fails after the window has gone on (the typing goes on from
// the event loop) is told where the user looks while the focus stays in the
// window being typed into: a message of its own that is shown without taking
// the focus, and that a screen reader announces as a notification when it
// appears.
// The injector tells each cause once.
#include <QMessageBox>
#include <QPointer>

#include "platform/input/input_failure.h"

class QWidget;

namespace vornic::app {

class TypingFailureNotice {
 public:
  explicit TypingFailureNotice(QWidget* window) : window_(window) {}
  // Shows the failure, in place of one still shown.
  void tell(const platform::InputFailure& failure);
  // The message last shown, while it is open.
  QMessageBox* shown() const { return box_; }

 private:
  QWidget* window_;
  QPointer<QMessageBox> box_;
};

}  // namespace vornic::app
