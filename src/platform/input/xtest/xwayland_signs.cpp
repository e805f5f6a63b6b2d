/*
 * Looks for either mark of XWayland in two name lists the caller has gathered, so two empty lists
 * give false.
 */
#include "platform/input/xtest/xwayland_signs.h"

#include <algorithm>
#include <string_view>

namespace vornic::platform {

bool isXwaylandServer(const std::vector<std::string>& extensions,
                      const std::vector<std::string>& inputDeviceNames) {
  const bool extension = std::find(extensions.begin(), extensions.end(), "XWAYLAND") != extensions.end();
  const bool devices = std::any_of(inputDeviceNames.begin(), inputDeviceNames.end(), [](const std::string& name) {
    // The pointer and the keyboard XWayland makes for each Wayland seat.
    const std::string_view n = name;
    // Only the start is compared, since a number follows: "xwayland-pointer:12" matches,
    // "Xwayland-pointer:12" does not, as case counts.
    return n.starts_with("xwayland-pointer") || n.starts_with("xwayland-keyboard");
  });
  return extension || devices;
}

}  // namespace vornic::platform
