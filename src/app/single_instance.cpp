#include "app/single_instance.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>
#include <cstdio>

namespace vornic::app {

namespace {
constexpr int kAnswerMs = 2000;  // a copy that is running answers at once
const QByteArray kRequest = "front\n";
const QByteArray kAnswer = "ok\n";

// True when a copy listens at `place` and confirmed the request.
bool askRunningCopy(const QString& place) {
  QLocalSocket socket;
  socket.connectToServer(place);
  if (!socket.waitForConnected(kAnswerMs)) return false;  // nobody, or a stale socket
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(kAnswerMs)) return false;
  while (socket.bytesAvailable() < kAnswer.size()) {
    if (!socket.waitForReadyRead(kAnswerMs)) {
      std::fprintf(stderr, "Vornic: the copy already running does not answer; starting anyway.\n");
      return false;
    }
  }
  return socket.readAll().startsWith(kAnswer);
}
}  // namespace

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

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& place) {
  std::unique_ptr<SingleInstance> self(new SingleInstance);
  if (place.isEmpty()) return self;
  // Two copies started at the same moment take turns here; the lock of a
  // copy that was killed is taken over (its process is gone).
  QLockFile turn(place + QStringLiteral(".lock"));
  const bool locked = turn.tryLock(kAnswerMs);
  if (askRunningCopy(place)) return nullptr;
  // A socket left by a copy that was killed answers nobody: remove it.
  QLocalServer::removeServer(place);
  self->server_ = std::make_unique<QLocalServer>();
  self->server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!self->server_->listen(place)) {
    std::fprintf(stderr, "Vornic: cannot watch for a second copy (%s).\n",
                 qPrintable(self->server_->errorString()));
    self->server_.reset();
  }
  if (locked) turn.unlock();
  if (self->server_) {
    SingleInstance* raw = self.get();
    connect(self->server_.get(), &QLocalServer::newConnection, raw, [raw] {
      while (QLocalSocket* socket = raw->server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, raw, [raw, socket] {
          if (!socket->canReadLine()) return;
          if (socket->readLine() == kRequest) {
            socket->write(kAnswer);
            emit raw->frontRequested();
          }
          socket->disconnectFromServer();
        });
      }
    });
  }
  return self;
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket
}

bool SingleInstance::listening() const { return server_ && server_->isListening(); }

void SingleInstance::bringToFrontOnRequest(QWidget& window) {
  connect(this, &SingleInstance::frontRequested, &window, [&window] {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
  });
}

}  // namespace vornic::app
