#include "platform/system/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace vornic::platform {

namespace {
constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// No transport of that name: the look-up fails without starting anything.
constexpr const char* kNoBus = "disabled:";
bool addressWasSet = false;
}  // namespace

bool sessionBusFoundWithoutLaunch(const char* busAddress, const char* runtimeDir,
                                  const std::function<bool(const std::string& path)>& isSocket) {
  if (busAddress != nullptr) return true;
  return runtimeDir != nullptr && runtimeDir[0] != '\0' && isSocket(std::string(runtimeDir) + "/bus");
}

bool keepSessionBusFromBeingLaunched() {
  const auto isSocket = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  };
  if (sessionBusFoundWithoutLaunch(std::getenv(kAddressVariable), std::getenv("XDG_RUNTIME_DIR"), isSocket)) {
    return false;
  }
  addressWasSet = ::setenv(kAddressVariable, kNoBus, 1) == 0;
  return addressWasSet;
}

void restoreSessionBusLookup() {
  if (!addressWasSet) return;
  ::unsetenv(kAddressVariable);
  addressWasSet = false;
}

}  // namespace vornic::platform
