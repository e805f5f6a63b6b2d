/*
 * Sends one Notify call over the session bus and returns without its answer, or sends nothing when
 * no bus is found or connected.
 */
#include "platform/desktop/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include "platform/system/session_bus.h"

namespace vornic::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

void notifyDesktop(const QString& summary, const QString& body) {
  // Must come before sessionBus(), which connects on first use and could get a bus started.
  if (!sessionBusFound()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify =
      QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"), kService,
                                     QStringLiteral("Notify"));
  // The service matches arguments by type, hence quint32 for the id. Id 0 replaces no earlier
  // notice, and -1 leaves the expiry to the service.
  notify << QStringLiteral("Vornic") << quint32{0} << QStringLiteral(VORNIC_APP_ID) << summary << body << QStringList{}
         << QVariantMap{} << -1;
  // Not waited for: where no service runs, the bus answers with an error, unread.
  bus.asyncCall(notify);
}

}  // namespace vornic::platform
