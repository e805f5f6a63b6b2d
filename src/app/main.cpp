// Vornic: a game controller as mouse and keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "app/answering_dialogs.h"
#include "app/code_from_controller.h"
#include "app/command_line.h"
#include "app/controller_listing.h"
#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/forwarded_arguments.h"
#include "app/last_session.h"
#include "app/main_window.h"
#include "app/start_up_page.h"
#include "app/step_aside.h"
#include "app/tray.h"
#include "app/single_instance.h"
#include "persistence/settings.h"
#include "platform/input/input.h"
#include "platform/input/input_guard.h"
#include "platform/controller/joystick.h"
#include "platform/system/screen_size.h"
#include "platform/system/session_bus.h"
#include "platform/system/termination.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

void print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace

int main(int argc, char** argv) {
  // The program's file run as its own input guard does nothing else.
  vornic::platform::runInputGuardIfAsked(argc, argv);
  // Before anything of the window system, so that --help and --version answer
  // on a console too.
  const vornic::app::CommandLine commandLine = vornic::app::parseCommandLine(argumentsOf(argc, argv));
  switch (commandLine.action) {
    case vornic::app::CommandLine::Action::PrintAndExit:
      print(stdout, commandLine.text);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case vornic::app::CommandLine::Action::RejectAndExit:
      print(stderr, commandLine.text + QLatin1Char('\n'));
      return vornic::app::kUsageErrorStatus;
    case vornic::app::CommandLine::Action::RunWindow:
      break;
  }
  // The joystick service needs no desktop.
  if (commandLine.listControllers) {
    auto joystick = vornic::platform::makeJoystickService();
    print(stdout, vornic::app::controllerListing(*joystick, vornic::platform::unreadableControllers()));
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!commandLine.platformGiven && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "Vornic needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    return 1;
  }
  // The toolkit aborts when the X server it is to use does not answer; the
  // user gets the reason and the usual failure status instead. Only when the
  // X11 platform is certain: another one chosen, or a Wayland session, may work.
  const QByteArray chosenPlatform = qgetenv("QT_QPA_PLATFORM");
  const bool x11Only = !commandLine.platformGiven && !std::getenv("WAYLAND_DISPLAY") &&
                       (chosenPlatform.isEmpty() || chosenPlatform == "xcb");
  if (x11Only && std::getenv("DISPLAY") && !vornic::platform::xDisplayReachable()) {
    std::fprintf(stderr, "vornic: cannot open the display \"%s\" (DISPLAY): no X server answers there.\n",
                 std::getenv("DISPLAY"));
    return 1;
  }
  // Before the window system starts, so that the guard is there before any input.
  vornic::platform::startInputGuard();
  // Before the window system starts, so that a stop request during start-up is
  // not lost either.
  const int stopFd = vornic::platform::terminationRequestFd();
  // The screen-reader bridge and the joystick library look for the session bus
  // during start-up; where there is none, they would start one first.
  vornic::platform::keepSessionBusFromBeingLaunched();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornic"));
  QApplication::setApplicationVersion(QStringLiteral(VORNIC_VERSION));
  // Lets a Wayland compositor or a desktop shell match the window to its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral(VORNIC_APP_ID));
  vornic::app::SingleInstance::Claim claim =
      vornic::app::SingleInstance::claim(vornic::app::SingleInstance::meetingPlaceOfThisDesktop(),
                                         vornic::app::requestArguments(commandLine.requests));
  if (!claim.copy) {
    // Else the running copy could not be reached, which claim has said.
    if (claim.handedOver) {
      print(stderr, vornic::app::runningCopyHandedOverText(commandLine.requests.any()) + QLatin1Char('\n'));
    }
    return claim.handedOver ? 0 : 1;
  }
  const std::unique_ptr<vornic::app::SingleInstance> onlyCopy = std::move(claim.copy);

  auto joystick = vornic::platform::makeJoystickService();
  auto input = vornic::platform::makeInputInjector(QGuiApplication::platformName().toStdString());
  vornic::persistence::QSettingsStore settings;
  // The same file, for what the preferences keep beside the window's sections.
  vornic::persistence::QSettingsStore preferences;
  vornic::app::QtDialogs shownDialogs;
  vornic::app::PressedCodeDialogs codePrompts(shownDialogs);
  vornic::app::AnsweringDialogs dialogs(codePrompts);

  vornic::app::MainWindow form({*joystick, *input, dialogs, settings, &preferences});
  shownDialogs.setParent(&form);
  onlyCopy->bringToFrontOnRequest(form);

  // Ctrl+C or a logout: end the waits, close the window, release what is held.
  // A request can arrive while start-up yields to the window, before the event
  // loop runs; quit() is lost then, so it is remembered here.
  bool stopRequested = false;
  std::unique_ptr<QSocketNotifier> stopRequests;
  if (stopFd >= 0) {
    stopRequests = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
    QObject::connect(stopRequests.get(), &QSocketNotifier::activated, &form, [&form, &stopRequested] {
      vornic::platform::acknowledgeTerminationRequest();
      stopRequested = true;
      form.requestStop();
      form.close();
      QApplication::quit();
    });
  }

  form.onLoad();
  // Both have looked by now; what this program starts later sees the session as it is.
  vornic::platform::restoreSessionBusLookup();
  vornic::app::Tray tray(form);
  vornic::app::StepAside stepAside(form, form.stepAsidePage(), *input);
  vornic::app::actOnHandedOverArguments(*onlyCopy, form, dialogs, tray);
  vornic::app::CodeFromController pressedCodes(form.link(), form.controls().joyCode,
                                               form.codesPage().pressToSet());
  codePrompts.listenWith(&pressedCodes);
  // The window hides into the tray only while the icon is there to bring it back.
  if (commandLine.requests.hidden) tray.keepShown();
  const QCheckBox* startAsLeft = form.startUpPage().startAsLeft();
  if (!stopRequested && startAsLeft->isChecked()) vornic::app::restoreLastSession(form, dialogs, preferences);
  if (!stopRequested) vornic::app::actOnRequests(form, dialogs, commandLine.requests);
  int status = 0;
  if (!stopRequested) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    if (commandLine.requests.hidden && !tray.hideWindow()) {
      std::fprintf(stderr, "Vornic: this desktop has no tray to wait in, so the window is minimised instead of hidden.\n");
    } else if (!commandLine.requests.hidden) {
      form.show();
    }
    status = QApplication::exec();
  }
  if (startAsLeft->isChecked()) {
    if (const auto failure = vornic::app::keepLastSession(form, dialogs, preferences)) {
      print(stderr, QStringLiteral("Vornic: the session was not kept for the next start: %1\n")
                        .arg(vornic::app::failureText(failure)));
    }
  }
  input->releaseAll();
  return status;
}
