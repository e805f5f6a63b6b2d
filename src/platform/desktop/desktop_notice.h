#pragma once
// A desktop notification, where a notification service runs on the session bus
// (org.freedesktop.Notifications); elsewhere nothing, and no bus is started for it.
#include <QString>

namespace vornic::platform {

// Sent without waiting for an answer.
void notifyDesktop(const QString& summary, const QString& body);

}  // namespace vornic::platform
