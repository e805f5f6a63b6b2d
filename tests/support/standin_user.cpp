// A user and a controller for the real program, loaded with LD_PRELOAD together
// with the uinput stand-in. When VORNIC_STANDIN_SCRIPT is set, a stand-in
// controller is plugged in as the program starts its joystick service, and the
// script's steps run on the window's thread, one every 20 ms:
//   set NAME TEXT      sets the text of the line edit with that object name
//   tick NAME          ticks the check box with that object name
//   click NAME         clicks the button or check box with that object name (from
//                      the event loop, so that a prompt it opens lets the steps go on)
//   answer TEXT        answers the open input prompt with TEXT and OK
//   ok                 closes an open message box with OK (none open: nothing)
//   shortcut KEYS      triggers the window action with that shortcut ("Ctrl+,")
//   axis N VALUE       sets axis N of the controller (-32768..32767)
//   button N 0|1       releases or presses button N of the controller
//   wait MS            waits MS milliseconds before the next step
// Steps are separated by ";".
#include <dlfcn.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "support/virtual_pad.h"

namespace {

using InotifyInitFn = int (*)(int);

vornic::testing::VirtualPad* pad = nullptr;  // lives as long as the program
bool plugging = false;

QWidget* widgetNamed(const QString& name) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == name) return widget;
  }
  return nullptr;
}

void runSteps(std::shared_ptr<QStringList> steps) {
  if (steps->isEmpty()) return;
  const QStringList words = steps->takeFirst().trimmed().split(' ', Qt::SkipEmptyParts);
  int delay = 20;
  if (words.size() == 1 && words[0] == "ok") {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  } else if (words.size() >= 2) {
    const QString& verb = words[0];
    if (verb == "wait") {
      delay = words[1].toInt();
    } else if (verb == "axis" && words.size() == 3) {
      pad->axis(words[1].toInt(), static_cast<std::int16_t>(words[2].toInt()));
    } else if (verb == "button" && words.size() == 3) {
      pad->button(words[1].toInt(), words[2] == "1");
    } else if (verb == "shortcut") {
      const QKeySequence keys = QKeySequence::fromString(words[1]);
      for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QAction* action : window->actions()) {
          if (action->shortcut() == keys) QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        }
      }
    } else if (verb == "answer") {
      if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        prompt->setTextValue(words[1]);
        prompt->accept();
      }
    } else if (QWidget* widget = widgetNamed(words[1])) {
      if (verb == "set" && words.size() == 3) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(words[2]);
      } else if (verb == "tick") {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(true);
      } else if (verb == "click") {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
          QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        }
      }
    }
  }
  QTimer::singleShot(delay, qApp, [steps] { runSteps(steps); });
}

}  // namespace

// The joystick service starts its folder watch just before it first looks in
// the folder: the controller is plugged there then, so that it is listed at once.
extern "C" int inotify_init1(int flags) {
  static const auto real = reinterpret_cast<InotifyInitFn>(dlsym(RTLD_NEXT, "inotify_init1"));
  const int result = real(flags);
  const char* script = std::getenv("VORNIC_STANDIN_SCRIPT");
  if (result < 0 || !script || pad || plugging || !qApp) return result;
  plugging = true;
  pad = new vornic::testing::VirtualPad("Stand-in Pad");
  plugging = false;
  auto steps = std::make_shared<QStringList>(QString::fromLocal8Bit(script).split(';', Qt::SkipEmptyParts));
  // The event loop runs only once the window is shown.
  QTimer::singleShot(100, qApp, [steps] { runSteps(steps); });
  return result;
}
