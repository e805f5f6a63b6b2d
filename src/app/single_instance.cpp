#include "app/single_instance.h"

#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>
#include <chrono>
#include <cstdio>

#include "platform/system/instance_socket.h"

namespace vornic::app {

namespace {
constexpr std::chrono::milliseconds kAnswerWait{2000};  // a copy that is running answers at once
}  // namespace

struct SingleInstance::Call {
  explicit Call(platform::InstanceCaller c) : caller(std::move(c)), readable(caller.fd(), QSocketNotifier::Read) {}
  platform::InstanceCaller caller;
  QSocketNotifier readable;
};

SingleInstance::SingleInstance() = default;

QString SingleInstance::meetingPlace(const QString& runtimeDir, const QString& platformName,
                                     const QString& displayName) {
  if (runtimeDir.isEmpty() || platformName == QLatin1String("offscreen") ||
      platformName == QLatin1String("minimal")) {
    return {};
  }
  QString name = platformName + QLatin1Char('-') + displayName;
  for (QChar& c : name) {
    if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
  }
  return QDir(runtimeDir).filePath(QStringLiteral("vornic-%1.socket").arg(name));
}

QString SingleInstance::meetingPlaceOfThisDesktop() {
  const QString platform = QGuiApplication::platformName();
  const QString display = platform.startsWith(QLatin1String("wayland"))
                              ? qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"))
                              : qEnvironmentVariable("DISPLAY");
  return meetingPlace(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), platform, display);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& place, const QStringList& arguments) {
  std::unique_ptr<SingleInstance> self(new SingleInstance);
  if (place.isEmpty()) return self;
  std::vector<std::string> handed;
  for (const QString& argument : arguments) handed.push_back(argument.toStdString());
  platform::InstanceSocket::Claim claim = platform::InstanceSocket::claim(place.toStdString(), kAnswerWait, handed);
  switch (claim.found) {
    case platform::InstanceSocket::RunningCopy::Answered:
      return nullptr;
    case platform::InstanceSocket::RunningCopy::Silent:
      std::fprintf(stderr, "Vornic: the copy already running does not answer; starting anyway.\n");
      break;
    case platform::InstanceSocket::RunningCopy::None:
      break;
  }
  if (!claim.listening) {
    std::fprintf(stderr, "Vornic: cannot watch for a second copy (%s).\n", claim.failure.c_str());
    return self;
  }
  self->socket_ = std::move(claim.listening);
  self->callsWaiting_ = std::make_unique<QSocketNotifier>(self->socket_->fd(), QSocketNotifier::Read);
  connect(self->callsWaiting_.get(), &QSocketNotifier::activated, self.get(), &SingleInstance::acceptCallers);
  return self;
}

void SingleInstance::acceptCallers() {
  while (std::optional<platform::InstanceCaller> caller = socket_->acceptCaller()) {
    Call& call = calls_.emplace_back(std::move(*caller));
    const auto at = std::prev(calls_.end());
    connect(&call.readable, &QSocketNotifier::activated, this, [this, at] {
      switch (at->caller.readRequest()) {
        case platform::InstanceCaller::Progress::Waiting:
          return;
        case platform::InstanceCaller::Progress::AskedForTheFront: {
          QStringList arguments;
          for (const std::string& argument : at->caller.arguments()) arguments << QString::fromStdString(argument);
          if (arguments.isEmpty()) emit frontRequested();
          emit argumentsHandedOver(arguments);
          break;
        }
        case platform::InstanceCaller::Progress::Finished:
          break;
      }
      // Not from inside its own signal: the notifier goes once this turn is over.
      at->readable.setEnabled(false);
      QMetaObject::invokeMethod(this, [this, at] { calls_.erase(at); }, Qt::QueuedConnection);
    });
  }
}

SingleInstance::~SingleInstance() = default;  // the socket file goes with socket_

bool SingleInstance::listening() const { return socket_ != nullptr; }

void SingleInstance::bringToFrontOnRequest(QWidget& window) {
  connect(this, &SingleInstance::frontRequested, &window, [&window] {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
  });
}

}  // namespace vornic::app
