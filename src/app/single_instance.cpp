#include "app/single_instance.h"

#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "app/failure_text.h"
#include "platform/system/desktop_claim.h"
#include "platform/system/instance_socket.h"

namespace vornic::app {

namespace {
constexpr std::chrono::milliseconds kAnswerWait{2000};  // a copy that is running answers at once

// A running copy that does not answer is still the desktop's while its process
// exists (stopped, or busy): a second one beside it would fight it over the
// controller and the keyboard. So this copy says so and ends.
void say(const QString& sentence) {
  const QByteArray bytes = (sentence + QLatin1Char('\n')).toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

void sayRunningCopyDoesNotAnswer(pid_t pid) {
  const bool exists = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
  say(runningCopySilentText(exists ? static_cast<long>(pid) : 0));
}

// Carried as UTF-8: both ends hold them as text.
std::vector<std::string> utf8(const QStringList& arguments) {
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<std::size_t>(arguments.size()));
  for (const QString& argument : arguments) bytes.push_back(argument.toStdString());
  return bytes;
}
}  // namespace

struct SingleInstance::Call {
  explicit Call(platform::InstanceCaller c) : caller(std::move(c)), readable(caller.fd(), QSocketNotifier::Read) {
    patience.setSingleShot(true);
    patience.start(kCallerPatienceMs);
  }
  platform::InstanceCaller caller;
  QSocketNotifier readable;
  QTimer patience;  // a caller that sends nothing whole in time is hung up on
};

SingleInstance::SingleInstance() = default;

QString SingleInstance::meetingPlace(const QString& runtimeDir, const QString& platformName,
                                     const QString& displayName) {
  if (runtimeDir.isEmpty() || platformName == QLatin1String("offscreen") ||
      platformName == QLatin1String("minimal")) {
    return {};
  }
  QString name = platformName + QLatin1Char('-') + displayName;
  // Keeps the display name usable as a single file name: platform "xcb" with display ":0" gives
  // "vornic-xcb-_0.socket".
  for (QChar& c : name) {
    if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
  }
  return QDir(runtimeDir).filePath(QStringLiteral("vornic-%1.socket").arg(name));
}

SingleInstance::MeetingPlace SingleInstance::meetingPlaceOfThisDesktop() {
  const QString platform = QGuiApplication::platformName();
  const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (platform == QLatin1String("xcb")) {
    // The server decides who runs; the socket is this copy's own, for arguments.
    return {QDir(runtimeDir).filePath(QStringLiteral("vornic-%1.socket").arg(QCoreApplication::applicationPid())),
            true};
  }
  const QString display = platform.startsWith(QLatin1String("wayland"))
                              ? qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"))
                              : qEnvironmentVariable("DISPLAY");
  return {meetingPlace(runtimeDir, platform, display)};
}

SingleInstance::Claim SingleInstance::claim(const MeetingPlace& place, const QStringList& arguments) {
  Claim result;
  std::unique_ptr<SingleInstance> self(new SingleInstance);
  const std::string socketPath = place.socket.toStdString();
  if (place.onXServer) {
    platform::InstanceSocket::Claim own = platform::InstanceSocket::listen(socketPath);
    platform::DesktopClaim::Result desktop = platform::DesktopClaim::claim(own.listening ? socketPath : std::string());
    if (desktop.owner) {
      own.listening.reset();  // its file goes with it
      const platform::InstanceSocket::Answer answer =
          desktop.owner->socketPath.empty()
              ? platform::InstanceSocket::Answer{}
              : platform::InstanceSocket::handOver(desktop.owner->socketPath, utf8(arguments), kAnswerWait);
      result.handedOver = answer.found == platform::InstanceSocket::RunningCopy::Answered;
      if (!result.handedOver) {
        // The pid its window names is of this machine only if the host is this one.
        const bool here = desktop.owner->host == platform::thisHost();
        sayRunningCopyDoesNotAnswer(answer.pid > 0 ? answer.pid : here ? desktop.owner->pid : 0);
      }
      return result;
    }
    if (desktop.claimed) {
      self->desktop_ = std::move(desktop.claimed);
      self->desktopEvents_ = std::make_unique<QSocketNotifier>(self->desktop_->fd(), QSocketNotifier::Read);
      platform::DesktopClaim* claimed = self->desktop_.get();
      connect(self->desktopEvents_.get(), &QSocketNotifier::activated, self.get(),
              [claimed] { claimed->handleEvents(); });
      claimed->handleEvents();
    } else {
      if (desktop.failure) say(desktopNotAskedText(*desktop.failure));
    }
    if (own.listening) {
      self->listenAt(std::move(own.listening));
    } else {
      if (own.failure) say(laterCopysArgumentsUnheardText(*own.failure));
    }
    result.copy = std::move(self);
    return result;
  }

  if (place.socket.isEmpty()) {
    result.copy = std::move(self);
    return result;
  }
  platform::InstanceSocket::Claim claim = platform::InstanceSocket::claim(socketPath, utf8(arguments), kAnswerWait);
  switch (claim.found) {
    case platform::InstanceSocket::RunningCopy::Answered:
      result.handedOver = true;
      return result;
    case platform::InstanceSocket::RunningCopy::Silent:
      sayRunningCopyDoesNotAnswer(claim.pid);
      return result;
    case platform::InstanceSocket::RunningCopy::None:
      break;
  }
  if (!claim.listening) {
    if (claim.failure) say(secondCopyUnwatchedText(*claim.failure));
  } else {
    self->listenAt(std::move(claim.listening));
  }
  result.copy = std::move(self);
  return result;
}

void SingleInstance::listenAt(std::unique_ptr<platform::InstanceSocket> socket) {
  socket_ = std::move(socket);
  callsWaiting_ = std::make_unique<QSocketNotifier>(socket_->fd(), QSocketNotifier::Read);
  connect(callsWaiting_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
  acceptRetry_ = std::make_unique<QTimer>();
  acceptRetry_->setSingleShot(true);
  connect(acceptRetry_.get(), &QTimer::timeout, this, [this] {
    callsWaiting_->setEnabled(true);
    acceptCallers();
  });
}

void SingleInstance::acceptCallers() {
  while (calls_.size() < kMostCallers) {
    std::optional<platform::InstanceCaller> caller = socket_->acceptCaller();
    if (!caller) {
      // Out of descriptors: the caller stays queued and the socket readable, so
      // looking again at once would only spin. Later, when some may be free.
      if (socket_->acceptFailed()) {
        callsWaiting_->setEnabled(false);
        acceptRetry_->start(kAcceptRetryMs);
      }
      return;
    }
    Call& call = calls_.emplace_back(std::move(*caller));
    const auto at = std::prev(calls_.end());
    // Not from inside its own signal: the notifier goes once this turn is over.
    const auto done = [this, at] {
      at->readable.setEnabled(false);
      at->patience.stop();
      QMetaObject::invokeMethod(
          this,
          [this, at] {
            calls_.erase(at);
            // Room again for callers the kernel kept waiting.
            if (callsWaiting_ && !acceptRetry_->isActive()) callsWaiting_->setEnabled(true);
          },
          Qt::QueuedConnection);
    };
    connect(&call.patience, &QTimer::timeout, this, done);
    connect(&call.readable, &QSocketNotifier::activated, this, [this, at, done] {
      switch (at->caller.readRequest()) {
        case platform::InstanceCaller::Progress::Waiting:
          return;
        case platform::InstanceCaller::Progress::Asked: {
          QStringList arguments;
          for (const std::string& argument : at->caller.arguments()) arguments << QString::fromStdString(argument);
          if (arguments.isEmpty()) emit frontRequested();
          emit argumentsHandedOver(arguments);
          break;
        }
        case platform::InstanceCaller::Progress::Finished:
          break;
      }
      done();
    });
  }
  // As many callers as are served at once: the rest wait in the kernel's queue.
  callsWaiting_->setEnabled(false);
}

// Members are destroyed in reverse order, so the notifiers go before the socket whose descriptor
// they watch.
SingleInstance::~SingleInstance() = default;  // the socket file goes with socket_

bool SingleInstance::listening() const { return socket_ != nullptr; }

void SingleInstance::bringToFrontOnRequest(QWidget& window) {
  // Naming the window as context ends the connection when the window is destroyed, so the captured
  // reference is not used afterwards.
  connect(this, &SingleInstance::frontRequested, &window, [&window] {
    // Clears just the minimized flag, so a maximized window comes back maximized.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
  });
}

}  // namespace vornic::app
