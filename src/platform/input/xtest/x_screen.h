#pragma once
// The X server's own answers about its default screen, each on a connection of
// its own: the toolkit's connection is not reachable from here.
#include <optional>

#include "platform/system/screen_size.h"

namespace vornic::platform {

// The default screen of the display named by DISPLAY; nullopt when the server
// cannot be reached.
std::optional<ScreenSizePx> xServerScreenSize();

// Whether the server named by DISPLAY accepts a connection.
bool xServerAcceptsConnection();

}  // namespace vornic::platform
