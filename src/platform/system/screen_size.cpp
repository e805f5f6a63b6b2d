/*
 * Passes screen questions to the X client code where built in; otherwise the size is nullopt and
 * the display counts as reachable.
 */
#include "platform/system/screen_size.h"

#ifdef VORNIC_HAVE_XTEST
#include "platform/input/xtest/x_screen.h"
#endif

namespace vornic::platform {

std::optional<ScreenSizePx> serverScreenSize(std::string_view guiPlatform) {
  if (guiPlatform != "xcb") return std::nullopt;
#ifdef VORNIC_HAVE_XTEST
  return xServerScreenSize();
#else
  return std::nullopt;
#endif
}

bool xDisplayReachable() {
#ifdef VORNIC_HAVE_XTEST
  return xServerAcceptsConnection();
#else
  return true;
#endif
}

}  // namespace vornic::platform
