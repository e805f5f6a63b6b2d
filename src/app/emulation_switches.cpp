// The switches that start and stop the polls and the edge warp, and the timer delay.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/main_window.h"
#include "emulation/edge_warp.h"

namespace vornic::app {

void MainWindow::noticeIfInjectionImpossible(bool switchingOn) {
  if (switchingOn && !sessionNoticeShown_ && services_.input.available()) {
    if (const platform::InputFacts notice = services_.input.sessionNotice(); !notice.empty()) {
      sessionNoticeShown_ = true;
      services_.dialogs.messageBox(failureText(notice));
    }
  }
  if (!switchingOn || injectionNoticeShown_ || services_.input.available()) return;
  injectionNoticeShown_ = true;
  services_.dialogs.messageBox(injectionNotice(services_.input.whyUnavailable()));
}

// Said once: switched on with nothing to read, Vornic would otherwise tick in
// silence. The name query answers without a read, so no poll sees a step used.
void MainWindow::noticeIfNoController(bool switchingOn) {
  if (!switchingOn || noControllerNoticeShown_) return;
  const int id = controls_.deviceList->currentIndex();
  if (id >= 0 && services_.joystick.info(static_cast<std::uint32_t>(id))) return;
  noControllerNoticeShown_ = true;
  services_.dialogs.messageBox(kNoControllerNotice);
}

void MainWindow::noticeIfControllersUnreadable() {
  if (unreadableNoticeShown_) return;
  const std::vector<std::string> nodes = services_.joystick.unreadableControllers();
  if (nodes.empty()) return;
  unreadableNoticeShown_ = true;
  services_.dialogs.messageBox(unreadableControllersText(nodes));
}

// The boxes' ticks say what runs: each click sets the polls (or the warp) from
// the tick, so that nothing else can leave a box saying the opposite.
void MainWindow::toggleEmulation() {
  const bool on = controls_.activateVornic->isChecked();
  for (emulation::PollSchedule* poll : {buttonPollSchedule_.get(), directionPollSchedule_.get()}) {
    if (on) {
      poll->switchOn();
    } else {
      poll->switchOff();
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{controls_.leftThreshold, controls_.rightThreshold, controls_.upThreshold,
                                                    controls_.downThreshold, controls_.joystickTestButton}) {
    w->setEnabled(!on);
  }
  // Switched off, nothing the polls asked for is typed any more.
  if (!on) {
    services_.input.cancelTyping();
    // Nor does anything the pointer options hold or wait for stay behind.
    buttonPoll_->releaseDragLock();
    directionPoll_->cancelDwell();
  }
  noticeIfInjectionImpossible(on);
  noticeIfNoController(on);
}

void MainWindow::toggleMouseWarp() {
  const bool on = controls_.mouseWarp->isChecked();
  if (on) {
    if (!controls_.edgeWarpTimer->isActive()) controls_.edgeWarpTimer->start();
  } else {
    controls_.edgeWarpTimer->stop();
  }
  noticeIfInjectionImpossible(on);
  if (on && !pointerNoticeShown_ && services_.input.available() && !services_.input.canPlacePointer()) {
    pointerNoticeShown_ = true;
    services_.dialogs.messageBox(kPointerPlacementNotice);
  }
}

void MainWindow::applyTimerDelay() {
  const int delay = controls_.timerDelaySpin->value();
  controls_.timerDelay->setText(QString::number(delay));
  // Re-timed as they are: a poll that is off stays off.
  buttonPollSchedule_->restart(delay);
  directionPollSchedule_->restart(delay);
}

// The polls tick on their timers while they can act and sleep while they cannot;
// they wake when the controller or a control that they read changes.
void MainWindow::wakePollsOnChanges() {
  directionPollSchedule_ = std::make_unique<emulation::PollSchedule>(*controls_.directionPollTimer, *directionPoll_, link_);
  buttonPollSchedule_ = std::make_unique<emulation::PollSchedule>(*controls_.buttonPollTimer, *buttonPoll_, link_);
  // The service tells what changed, went and came, as it reads: a controller
  // that arrived joins the device list before the polls look.
  services_.joystick.setNewsListener([this](platform::JoystickService::News news, std::uint32_t, bool fromReadiness) {
    if (news == platform::JoystickService::News::Arrived && !stop_) addNewControllers();
    link_.hearNews(
        [this] {
          buttonPollSchedule_->wake();
          directionPollSchedule_->wake();
        },
        fromReadiness);
  });

  const auto controlChanged = [this] {
    buttonPollSchedule_->wakeIfControlsChanged();
    directionPollSchedule_->wakeIfControlsChanged();
  };
  for (QLineEdit* threshold : {controls_.leftThreshold, controls_.rightThreshold, controls_.upThreshold, controls_.downThreshold})
    connect(threshold, &QLineEdit::textChanged, this, controlChanged);
  for (QCheckBox* box : {controls_.activateMouse, controls_.activateKeyboard, controls_.assignToKeyboard, controls_.oneClick})
    connect(box, &QCheckBox::toggled, this, controlChanged);
  // After showStepSize, which is connected first: the label holds the new value.
  connect(controls_.stepSizeSpin, &QScrollBar::valueChanged, this, controlChanged);
  connect(controls_.deviceList, &QComboBox::currentIndexChanged, this, controlChanged);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(&keyList_, signal, this, controlChanged);
  connect(&keyList_, &QAbstractItemModel::modelReset, this, controlChanged);
  connect(&keyList_, &QAbstractItemModel::dataChanged, this, controlChanged);
  // The code captions have no change signal: the schedules look at them before
  // the window waits for its next event.
}

void MainWindow::warpPointerAtEdge() {
  emulation::warpPointerAtEdge(services_.input, screenWidthPx_, screenHeightPx_, cursorPoint_);
}

}  // namespace vornic::app
