// Telling XWayland from a plain X server by its extensions and input devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/xtest/xwayland_signs.h"

namespace vornic::platform {
namespace {

// Either list is enough to decide. The false rows fix how strictly names are matched: the
// extension's name counts only in capitals, and a device name must begin with the XWayland prefix,
// so "my xwayland-pointer" does not count while "xwayland-keyboard:7" does.
TEST(XwaylandSigns, TheExtensionOrXwaylandsDeviceNamesMarkTheServer) {
  struct Row {
    const char* what;
    std::vector<std::string> extensions;
    std::vector<std::string> devices;
    bool xwayland;
  };
  // Shared by true and false rows alike, so in those rows the device names alone must make the
  // difference.
  const std::vector<std::string> plainExtensions = {"BIG-REQUESTS", "XInputExtension", "XKEYBOARD", "XTEST"};
  const std::vector<std::string> xorgDevices = {"Virtual core pointer", "Virtual core keyboard",
                                                "Virtual core XTEST pointer", "Virtual core XTEST keyboard",
                                                "AT Translated Set 2 keyboard"};
  const Row rows[] = {
      {"Xorg or Xvfb", plainExtensions, xorgDevices, false},
      {"a server that lists no devices", plainExtensions, {}, false},
      {"nothing known", {}, {}, false},
      {"XWayland 23 and later: the extension",
       {"BIG-REQUESTS", "XWAYLAND", "XTEST"}, {"Virtual core pointer"}, true},
      // Debian 12's XWayland 22.1.9 has no such extension, only its devices.
      {"XWayland 22: its devices",
       plainExtensions,
       {"Virtual core pointer", "Virtual core keyboard", "xwayland-pointer:13", "xwayland-relative-pointer:13",
        "xwayland-pointer-gestures:13", "xwayland-keyboard:13"},
       true},
      {"only the keyboard of the seat", plainExtensions, {"xwayland-keyboard:7"}, true},
      {"only the pointer of the seat", plainExtensions, {"xwayland-pointer:7"}, true},
      {"a name that merely mentions XWayland", plainExtensions, {"Virtual core pointer", "my xwayland-pointer"}, false},
      {"the extension's name in another case", {"xwayland"}, xorgDevices, false},
  };
  for (const Row& row : rows) {
    // The row's name is printed on failure, and EXPECT lets the remaining rows run, so one broken
    // rule shows up in all the rows it affects.
    EXPECT_EQ(isXwaylandServer(row.extensions, row.devices), row.xwayland) << row.what;
  }
}

}  // namespace
}  // namespace vornic::platform
