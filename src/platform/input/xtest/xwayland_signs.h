#pragma once
// Telling an XWayland server from a plain X server by what it shows its clients.
// Pure: the XTest backend gathers the names, tests give them as tables.
#include <string>
#include <vector>

namespace vornic::platform {

// True when the server is XWayland: it offers the XWAYLAND extension (newer
// XWayland), or its input devices carry XWayland's names, "xwayland-pointer:N",
// "xwayland-keyboard:N" and the like (every XWayland, older ones included).
bool isXwaylandServer(const std::vector<std::string>& extensions,
                      const std::vector<std::string>& inputDeviceNames);

}  // namespace vornic::platform
