#include <unistd.h>

#include "platform/system/desktop_claim.h"

namespace vornic::platform {

// Built without X11: copies meet at their socket alone.
DesktopClaim::Result DesktopClaim::claim(const std::string&) {
  Result result;
  result.failure = DesktopClaimFailure::BuiltWithoutX11;
  return result;
}

std::string thisHost() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace vornic::platform
