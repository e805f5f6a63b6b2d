/*
 * Works out from the environment and the file system whether a D-Bus session bus exists already,
 * and where none does, puts an address that cannot connect into the environment for the length of
 * start-up. The decisions are made on arguments alone; the wrappers below feed them getenv results
 * and a stat check. keepSessionBusFromBeingLaunched and restoreSessionBusLookup are a pair joined
 * by addressWasSet, and both change the environment of the whole process.
 */
#include "platform/system/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace vornic::platform {

namespace {
constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// No transport of that name: the look-up fails without starting anything.
constexpr const char* kNoBus = "disabled:";
// True while the variable holds kNoBus, so that the restore never removes an address that the
// session itself gave.
bool addressWasSet = false;
}  // namespace

bool sessionBusFoundWithoutLaunch(const char* busAddress, const char* runtimeDir,
                                  const std::function<bool(const std::string& path)>& isSocket) {
  if (busAddress != nullptr) return true;
  return runtimeDir != nullptr && runtimeDir[0] != '\0' && isSocket(std::string(runtimeDir) + "/bus");
}

std::string autolaunchedBusRecord(const char* home, const std::string& machineId, const char* display) {
  if (home == nullptr || home[0] == '\0' || machineId.empty() || display == nullptr) return {};
  // ":1", ":1.0", "host:1.0": the number after the last colon, without the screen.
  const std::string_view name(display);
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view number = name.substr(colon + 1);
  // Without a dot, find gives npos and substr keeps the whole number: "1.0" and "1" both end as
  // "1".
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return {};
  return std::string(home) + "/.dbus/session-bus/" + machineId + "-" + std::string(number);
}

namespace {
std::string machineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    if (file >> id && !id.empty()) return id;
  }
  return {};
}
}  // namespace

namespace {
bool isSocket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}
}  // namespace

bool sessionBusFound() {
  return sessionBusFoundWithoutLaunch(std::getenv(kAddressVariable), std::getenv("XDG_RUNTIME_DIR"), isSocket);
}

bool keepSessionBusFromBeingLaunched() {
  if (sessionBusFoundWithoutLaunch(std::getenv(kAddressVariable), std::getenv("XDG_RUNTIME_DIR"), isSocket)) {
    return false;
  }
  // A bus launched for this display by another program is joined, not started:
  // a screen reader may be on it.
  const std::string record = autolaunchedBusRecord(std::getenv("HOME"), machineId(), std::getenv("DISPLAY"));
  if (!record.empty() && ::access(record.c_str(), F_OK) == 0) return false;
  // The variable is known to be unset here, as a set one returned above, so unsetting it later
  // brings back exactly what was there.
  addressWasSet = ::setenv(kAddressVariable, kNoBus, 1) == 0;
  return addressWasSet;
}

void restoreSessionBusLookup() {
  if (!addressWasSet) return;
  ::unsetenv(kAddressVariable);
  addressWasSet = false;
}

}  // namespace vornic::platform
