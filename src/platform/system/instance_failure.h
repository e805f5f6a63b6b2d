#pragma once
// Why this copy cannot meet the others (on the X server) or listen for later
// copies, as a kind with the details the words need; the words are chosen where
// the user is told.
#include <string>

namespace vornic::platform {

// Copies then meet at their socket alone.
enum class DesktopClaimFailure {
  NoXServer,        // none answers at DISPLAY
  BuiltWithoutX11,  // this build cannot ask one
};

struct InstanceSocketFailure {
  enum class Kind {
    PathTooLong,    // path: longer than a Unix-domain socket's address holds
    SystemRefused,  // error: the errno of the socket, bind, chmod, stat or listen that failed
  };
  Kind kind = Kind::SystemRefused;
  std::string path;
  int error = 0;
};

}  // namespace vornic::platform
