#pragma once
// One copy of Vornic per desktop: two would both move the pointer and type. A
// copy started while another runs asks that one to bring its window to the
// front, and ends.
#include <QObject>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace vornic::platform {
class InstanceSocket;
class InstanceCaller;
}  // namespace vornic::platform

namespace vornic::app {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // Where the copies of one desktop meet: a socket in the user's runtime
  // folder named after the platform and display; "" where no desktop is shared
  // (Qt's offscreen and minimal platforms), so that each such copy runs alone.
  static QString meetingPlace(const QString& runtimeDir, const QString& platformName,
                              const QString& displayName);
  static QString meetingPlaceOfThisDesktop();

  // Asks a running copy at `place` to come to the front, or hands it
  // `arguments` to act on. nullptr when it answered: this copy should end.
  // Else this copy is the one that later ones ask.
  static std::unique_ptr<SingleInstance> claim(const QString& place, const QStringList& arguments = {});

  ~SingleInstance() override;
  // From now on a later copy's request brings `window` to the front.
  void bringToFrontOnRequest(QWidget& window);
  bool listening() const;

 signals:
  void frontRequested();
  // What a later copy handed over; empty when it asked for the front alone.
  void argumentsHandedOver(const QStringList& arguments);

 private:
  SingleInstance();
  void acceptCallers();

  struct Call;  // a later copy being answered
  std::unique_ptr<platform::InstanceSocket> socket_;
  std::unique_ptr<QSocketNotifier> callsWaiting_;
  std::list<Call> calls_;
};

}  // namespace vornic::app
