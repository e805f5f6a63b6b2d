#pragma once
// Why this copy cannot listen for later copies, as a kind with the details the
// words need; the words are chosen where the user is told.
#include <string>

namespace vornic::platform {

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
