#include "platform/input/xtest/x_screen.h"

#include <X11/Xlib.h>

namespace vornic::platform {

std::optional<ScreenSizePx> xServerScreenSize() {
  // One question at start-up: a connection of its own costs a few milliseconds once.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  const ScreenSizePx size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  XCloseDisplay(display);
  return size;
}

bool xServerAcceptsConnection() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace vornic::platform
