#include "platform/input/xtest/x_screen.h"

#include "platform/input/xtest/x_owned.h"

namespace vornic::platform {

std::optional<ScreenSizePx> xServerScreenSize() {
  // One question at start-up: a connection of its own costs a few milliseconds once.
  const DisplayConnection display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  const int screen = DefaultScreen(display.get());
  return ScreenSizePx{DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
}

bool xServerAcceptsConnection() {
  return DisplayConnection(XOpenDisplay(nullptr)) != nullptr;
}

}  // namespace vornic::platform
