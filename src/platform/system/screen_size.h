#pragma once
// The screen as the display server measures it: in the pixels that the pointer
// calls use, whatever scale the toolkit draws at.
#include <optional>
#include <string_view>

namespace vornic::platform {

struct ScreenSizePx {
  int width = 0;
  int height = 0;
};

// The default screen of the X display named by DISPLAY when guiPlatform is X11
// ("xcb"); nullopt elsewhere or when the server cannot be reached.
std::optional<ScreenSizePx> serverScreenSize(std::string_view guiPlatform);

// Whether the X server named by DISPLAY accepts a connection. Asked before the
// toolkit starts on X11, which would otherwise abort. True where this build has
// no X11 client library of its own (the toolkit then decides).
bool xDisplayReachable();

}  // namespace vornic::platform
