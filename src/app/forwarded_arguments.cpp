#include "app/forwarded_arguments.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/answering_dialogs.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/tray.h"

namespace vornic::app {

void actOnRequests(MainWindow& window, AnsweringDialogs& dialogs, const CommandLine::Requests& requests) {
  const WindowControls& c = window.controls();
  if (requests.loadSettings) {
    c.loadThresholdsButton->click();
    c.loadButtonCodesButton->click();
  }
  if (!requests.keyListFile.isEmpty()) {
    dialogs.answerNextOpen(requests.keyListFile);
    c.loadKeyListButton->click();
    dialogs.dropAnswer();
  }
  if (requests.activate) {
    for (QCheckBox* box : {c.activateMouse, c.activateKeyboard, c.activateVornic}) {
      if (!box->isChecked()) box->click();
    }
  }
}

void actOnHandedOverArguments(SingleInstance& onlyCopy, MainWindow& window, AnsweringDialogs& dialogs, Tray& tray) {
  // Queued: the requests may open message boxes, whose loops would otherwise
  // run inside the socket's own notice.
  QObject::connect(
      &onlyCopy, &SingleInstance::argumentsHandedOver, &window,
      [&window, &dialogs, &tray](const QStringList& arguments) {
        if (arguments.isEmpty()) return;  // the front alone: brought there by SingleInstance
        const std::optional<CommandLine::Requests> requests = requestsOf(arguments);
        if (!requests) return;
        actOnRequests(window, dialogs, *requests);
        if (requests->hidden) {
          tray.keepShown();
          tray.hideWindow();
        }
      },
      Qt::QueuedConnection);
}

std::optional<CommandLine::Requests> requestsOf(const QStringList& handedOver) {
  const CommandLine line = parseCommandLine(QStringList{QStringLiteral("vornic")} + handedOver);
  if (line.action != CommandLine::Action::RunWindow) return std::nullopt;
  return line.requests;
}

}  // namespace vornic::app
