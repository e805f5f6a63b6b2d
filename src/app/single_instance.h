#pragma once
// One copy of Vornic per desktop: two would both move the pointer and type. A
// copy started while another runs hands its arguments to that one (which comes
// to the front) and ends.
#include <QObject>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>

class QSocketNotifier;
class QTimer;
class QWidget;

namespace vornic::platform {
class DesktopClaim;
class InstanceSocket;
class InstanceCaller;
}  // namespace vornic::platform

namespace vornic::app {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // Where the copies of one desktop meet.
  struct MeetingPlace {
    // Without an X server: the socket all copies meet at. With one: this
    // copy's own socket for arguments, named on the server.
    QString socket;
    // The copies meet on the X server named by DISPLAY.
    bool onXServer = false;
    MeetingPlace(QString socketPath = {}, bool xServer = false)  // NOLINT: a socket alone is a place
        : socket(std::move(socketPath)), onXServer(xServer) {}
  };

  // The shared socket where copies without an X server meet: in the user's
  // runtime folder, named after the platform and display; "" where no desktop
  // is shared (Qt's offscreen and minimal platforms), so that each such copy
  // runs alone.
  static QString meetingPlace(const QString& runtimeDir, const QString& platformName,
                              const QString& displayName);
  static MeetingPlace meetingPlaceOfThisDesktop();

  struct Claim {
    // The copy this one is, to be asked by later ones; null: this copy ends.
    std::unique_ptr<SingleInstance> copy;
    // Why it ends: false where the running copy could not be reached (said
    // on standard error), true where it took the arguments.
    bool handedOver = false;
  };
  // Hands `arguments` to a copy running at `place`, or becomes the one that
  // later copies reach there.
  static Claim claim(const MeetingPlace& place, const QStringList& arguments = {});

  ~SingleInstance() override;
  // From now on a later copy's request for the window brings `window` to the front.
  void bringToFrontOnRequest(QWidget& window);
  bool listening() const;

  // A caller that sends nothing whole for this long is hung up on; no more
  // than this many are served at once; a refused accept waits this long.
  static constexpr int kCallerPatienceMs = 1000;
  static constexpr std::size_t kMostCallers = 16;
  static constexpr int kAcceptRetryMs = 250;

 signals:
  // A later copy asked for the window alone.
  void frontRequested();
  // What a later copy handed over (without the program's name); empty when it
  // asked for the window alone.
  void argumentsHandedOver(const QStringList& arguments);

 private:
  SingleInstance();
  void listenAt(std::unique_ptr<platform::InstanceSocket> socket);
  void acceptCallers();

  struct Call;  // a later copy being answered
  std::unique_ptr<platform::DesktopClaim> desktop_;
  std::unique_ptr<QSocketNotifier> desktopEvents_;
  std::unique_ptr<platform::InstanceSocket> socket_;
  std::unique_ptr<QSocketNotifier> callsWaiting_;
  std::unique_ptr<QTimer> acceptRetry_;
  std::list<Call> calls_;
};

}  // namespace vornic::app
