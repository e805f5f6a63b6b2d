#pragma once
// Which copy of the program is this desktop's, as the X server says: the first
// copy owns a selection there, as a window manager owns WM_S0. Every spelling of
// DISPLAY that reaches the server, and every user's runtime folder, meets at the
// same place; and a selection's owner goes with its connection, so a killed copy
// leaves nothing behind. The owner's window names the socket where it takes a
// later copy's arguments, and its process.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/system/instance_failure.h"

namespace vornic::platform {

class DesktopClaim {
 public:
  // The copy that owns the desktop, as its window says.
  struct Owner {
    std::string socketPath;  // where it takes arguments; empty where it names none
    pid_t pid = 0;           // 0 where it names none
    std::string host;        // the machine it runs on
  };
  struct Result {
    std::unique_ptr<DesktopClaim> claimed;  // this copy is the desktop's
    std::optional<Owner> owner;             // another copy is
    std::optional<DesktopClaimFailure> failure;  // neither (copies meet elsewhere)
  };

  // Becomes the desktop's copy on the X server of DISPLAY, naming socketPath
  // for later copies, unless another copy is; atomic against copies that start
  // at the same moment.
  static Result claim(const std::string& socketPath);

  virtual ~DesktopClaim() = default;
  // Readable when the server has sent something (to be handled at once).
  virtual int fd() const = 0;
  // Refuses requests for the selection's contents (it carries none) and reads
  // whatever else came.
  virtual void handleEvents() = 0;
};

// This machine's name, as the owner's window names it.
std::string thisHost();

}  // namespace vornic::platform
