// When the bus library would have to start a session bus to find one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/session_bus.h"

namespace vornic::platform {
namespace {

// Checks two lookups with plain arguments: whether a session bus can be found without launching
// one, and which record file would describe a bus launched for a display. The first takes a
// callback in place of a file check, so a row decides whether the socket exists, and the test
// records each path asked about. A given address, even an empty one, settles the answer before any
// path is looked at; a null one passes the search on to the runtime folder. Rows without a usable
// folder still set busSocket to true, so a stray look would show up.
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

// The record's name ends in the display number: the digits after the colon, up to a dot if one
// follows. "localhost:12.1" gives 12, and the dot in "org.xquartz:0" comes before the colon and
// cuts nothing. No digits, no colon, or a missing home or machine id gives an empty path.
TEST(SessionBusLookUp, ABusLaunchedForTheDisplayIsFoundByItsRecord) {
  struct Case {
    const char* home;
    const char* machineId;
    const char* display;
    const char* record;  // "" for none
  };
  const Case cases[] = {
      {"/home/ann", "0123abcd", ":1", "/home/ann/.dbus/session-bus/0123abcd-1"},
      {"/home/ann", "0123abcd", ":10.0", "/home/ann/.dbus/session-bus/0123abcd-10"},
      {"/home/ann", "0123abcd", "localhost:12.1", "/home/ann/.dbus/session-bus/0123abcd-12"},
      {"/home/ann", "0123abcd", "/tmp/launch-x/org.xquartz:0", "/home/ann/.dbus/session-bus/0123abcd-0"},
      {"/home/ann", "0123abcd", ":", ""},
      {"/home/ann", "0123abcd", ":x", ""},
      {"/home/ann", "0123abcd", "1", ""},
      {"/home/ann", "0123abcd", nullptr, ""},
      {"/home/ann", "", ":1", ""},
      {"", "0123abcd", ":1", ""},
      {nullptr, "0123abcd", ":1", ""},
  };
  for (const Case& c : cases) {
    // Null is spelled out in the message, so a failing row with an unset home can be told from one
    // with an empty home.
    EXPECT_EQ(autolaunchedBusRecord(c.home, c.machineId, c.display), c.record)
        << (c.display ? c.display : "(no display)") << " home " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace vornic::platform
