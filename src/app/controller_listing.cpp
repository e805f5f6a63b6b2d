/*
 * Joins two sources into one text: the devices the service can open, looked up by index, then the
 * caller's list of unreadable ones under its own heading.
 */
#include "app/controller_listing.h"

#include "controller/controller.h"

namespace vornic::app {

QString controllerListing(platform::JoystickService& service,
                          const std::vector<platform::UnreadableController>& unreadable) {
  QString text;
  const std::vector<std::string> entries = controller::enumerateDevices(service, {});
  // The position in the list doubles as the service's device id, so entries must keep their order
  // and none may be dropped before this loop.
  for (std::size_t id = 0; id < entries.size(); ++id) {
    const auto info = service.info(static_cast<std::uint32_t>(id));
    if (!info) continue;  // the list's placeholder when nothing is plugged in
    const std::string node = service.devicePath(static_cast<std::uint32_t>(id));
    text += QStringLiteral("%1: %2 buttons, %3 axes, read from %4\n")
                .arg(QString::fromStdString(entries[id]))
                .arg(info->buttonCount)
                .arg(info->axisCount)
                .arg(node.empty() ? QStringLiteral("no device node (a virtual controller)")
                                  : QString::fromStdString(node));
  }
  // Tested before the unreadable section is added, so one unreadable device and no other gives
  // this line, then the heading and its entry.
  if (text.isEmpty()) text = QStringLiteral("No controller is connected.\n");
  if (!unreadable.empty()) {
    text += QStringLiteral("Plugged in, but this user cannot read them:\n");
    for (const platform::UnreadableController& u : unreadable) {
      text += QStringLiteral("  %1: %2\n").arg(QString::fromStdString(u.node), QString::fromStdString(u.reason));
    }
  }
  return text;
}

}  // namespace vornic::app
