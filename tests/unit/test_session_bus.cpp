// When the bus library would have to start a session bus to find one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/session_bus.h"

namespace vornic::platform {
namespace {

TEST(SessionBusLookUp, IsLeftAloneWhereverABusCanBeFoundWithoutStartingOne) {
  struct Case {
    const char* name;
    const char* address;     // DBUS_SESSION_BUS_ADDRESS, null: unset
    const char* runtimeDir;  // XDG_RUNTIME_DIR, null: unset
    bool busSocket;          // the runtime folder holds the user's bus socket
    bool found;
    std::vector<std::string> asked;  // the paths looked at
  };
  const Case cases[] = {
      {"an address given", "unix:path=/run/user/7/bus", "/run/user/7", false, true, {}},
      {"an empty address (the library launches nothing for it)", "", nullptr, false, true, {}},
      {"the user's bus socket", nullptr, "/run/user/7", true, true, {"/run/user/7/bus"}},
      {"a runtime folder without one", nullptr, "/run/user/7", false, false, {"/run/user/7/bus"}},
      {"an empty runtime folder name", nullptr, "", true, false, {}},
      {"neither", nullptr, nullptr, true, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const bool found = sessionBusFoundWithoutLaunch(c.address, c.runtimeDir, [&](const std::string& path) {
      asked.push_back(path);
      return c.busSocket;
    });
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

}  // namespace
}  // namespace vornic::platform
