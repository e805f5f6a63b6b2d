// Vornic: a game controller as mouse and keyboard.
#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "persistence/settings.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/termination.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "Vornic needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    return 1;
  }
  // First of all, so that a stop request during start-up is not lost either.
  const int stopFd = vornic::platform::terminationRequestFd();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornic"));
  QApplication::setApplicationVersion(QStringLiteral("4.0"));

  auto joystick = vornic::platform::makeJoystickService();
  auto input = vornic::platform::makeInputInjector(QGuiApplication::platformName().toStdString());
  vornic::persistence::QSettingsStore settings;
  vornic::app::QtDialogs dialogs;

  vornic::app::MainWindow form({*joystick, *input, dialogs, settings});
  dialogs.setParent(&form);

  // Ctrl+C or a logout: end the waits, close the window, release what is held.
  std::unique_ptr<QSocketNotifier> stopRequests;
  if (stopFd >= 0) {
    stopRequests = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
    QObject::connect(stopRequests.get(), &QSocketNotifier::activated, &form, [&form] {
      vornic::platform::acknowledgeTerminationRequest();
      form.requestStop();
      form.close();
      QApplication::quit();
    });
  }

  form.onLoad();
  // Centred on the screen, as a dialog is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
  }
  form.show();
  const int status = QApplication::exec();
  input->releaseAll();
  return status;
}
