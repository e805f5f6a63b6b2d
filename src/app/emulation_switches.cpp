// The switches that start and stop the polls and the edge warp, and the timer delay.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "emulation/edge_warp.h"

namespace vornic::app {

namespace {
// The backend's reason may be a sentence of its own or a fragment; either way the
// notice says once what is lost, and ends every sentence with one full stop.
QString injectionNotice(QString reason) {
  reason = reason.trimmed();
  while (reason.endsWith(u'.')) reason.chop(1);
  const QString lost = QStringLiteral("Vornic cannot move the pointer, press mouse buttons or type keys");
  const QString still = QStringLiteral(" The joystick test still works.");
  if (reason.isEmpty()) return lost + QStringLiteral(" on this display.") + still;
  if (reason.contains(QStringLiteral("pointer"))) {
    return reason.at(0).toUpper() + reason.mid(1) + u'.' + still;
  }
  // "The X server ..." reads on as "the X server ...", but "XTEST ..." stays.
  if (reason.size() > 1 && reason.at(1).isLower()) reason[0] = reason.at(0).toLower();
  return lost + QStringLiteral(": ") + reason + u'.' + still;
}
}  // namespace

void MainWindow::noticeIfInjectionImpossible(bool switchingOn) {
  if (switchingOn && !sessionNoticeShown_ && services_.input.available() &&
      !services_.input.sessionNotice().empty()) {
    sessionNoticeShown_ = true;
    services_.dialogs.messageBox(QString::fromStdString(services_.input.sessionNotice()));
  }
  if (!switchingOn || injectionNoticeShown_ || services_.input.available()) return;
  injectionNoticeShown_ = true;
  services_.dialogs.messageBox(
      injectionNotice(QString::fromStdString(services_.input.unavailableReason())));
}

void MainWindow::toggleEmulation() {
  for (QTimer* t : {buttonPollTimer, directionPollTimer}) {
    if (t->isActive()) {
      t->stop();
    } else {
      t->start();
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{leftThreshold, rightThreshold, upThreshold,
                                                    downThreshold, joystickTestButton}) {
    w->setEnabled(!w->isEnabled());
  }
  noticeIfInjectionImpossible(buttonPollTimer->isActive());
}

void MainWindow::toggleMouseWarp() {
  if (edgeWarpTimer->isActive()) {
    edgeWarpTimer->stop();
  } else {
    edgeWarpTimer->start();
  }
  noticeIfInjectionImpossible(edgeWarpTimer->isActive());
  if (edgeWarpTimer->isActive() && !pointerNoticeShown_ && services_.input.available() &&
      !services_.input.canPlacePointer()) {
    pointerNoticeShown_ = true;
    services_.dialogs.messageBox(kPointerPlacementNotice);
  }
}

void MainWindow::applyTimerDelay() {
  const int delay = timerDelaySpin->value();
  timerDelay->setText(QString::number(delay));
  for (QTimer* t : {buttonPollTimer, directionPollTimer}) {
    t->stop();
    t->setInterval(delay);
    t->start();
  }
}

void MainWindow::warpPointerAtEdge() {
  emulation::warpPointerAtEdge(services_.input, screenWidthPx_, screenHeightPx_, cursorPoint_);
}

}  // namespace vornic::app
