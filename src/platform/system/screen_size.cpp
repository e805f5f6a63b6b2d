#include "platform/system/screen_size.h"

#ifdef VORNIC_HAVE_XTEST
#include <X11/Xlib.h>
#endif

namespace vornic::platform {

std::optional<ScreenSizePx> serverScreenSize(std::string_view guiPlatform) {
  if (guiPlatform != "xcb") return std::nullopt;
#ifdef VORNIC_HAVE_XTEST
  // A connection of its own for one question at start-up: the toolkit's is not
  // reachable from here, and this costs a few milliseconds once.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  const ScreenSizePx size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  XCloseDisplay(display);
  return size;
#else
  return std::nullopt;
#endif
}

bool xDisplayReachable() {
#ifdef VORNIC_HAVE_XTEST
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
#endif
  return true;
}

}  // namespace vornic::platform
