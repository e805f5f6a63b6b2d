#pragma once
// The socket through which the copies of the program on one desktop meet: the
// first copy listens on it; a later one connects, asks for the front ("front\n")
// or hands over its arguments ("args\n", each one ended by a NUL, an empty one
// last) and ends once the first has answered ("ok\n"). A plain Unix-domain socket,
// so that the program needs no networking library for it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/unique_fd.h"

namespace vornic::platform {

// A later copy that connected, until its request is read and answered.
class InstanceCaller {
 public:
  explicit InstanceCaller(UniqueFd connection) : connection_(std::move(connection)) {}
  int fd() const { return connection_.get(); }

  enum class Progress { Waiting, AskedForTheFront, Finished };
  // Reads what has arrived without blocking; a whole request is answered at
  // once. Waiting: more is to come; else the caller is done with.
  Progress readRequest();
  // What the caller handed over with its request; empty for "front".
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  UniqueFd connection_;
  std::string received_;
  std::vector<std::string> arguments_;
};

class InstanceSocket {
 public:
  enum class RunningCopy {
    None,      // nobody listens (or only a socket left by a killed copy)
    Answered,  // a copy came to the front: this one should end
    Silent,    // a copy accepted the call but gave no answer in time
  };
  struct Claim {
    RunningCopy found = RunningCopy::None;
    // Null when a copy answered, or when listening failed (see failure).
    std::unique_ptr<InstanceSocket> listening;
    std::string failure;  // why this copy cannot listen; empty when it can
  };

  // Takes turns with copies starting at the same moment (a lock on a file beside
  // the socket, released by the kernel if its holder dies), asks a copy at
  // `path` to come to the front, and unless one answered, listens at `path`
  // itself, replacing whatever socket file was there.
  // `arguments` go to the copy that answers; none asks for the front alone.
  static Claim claim(const std::string& path, std::chrono::milliseconds answerWait,
                     const std::vector<std::string>& arguments = {});

  // Connects to `path`, asks for the front (or hands over `arguments`) and waits
  // up to `answerWait`.
  static RunningCopy askForTheFront(const std::string& path, std::chrono::milliseconds answerWait,
                                    const std::vector<std::string>& arguments = {});

  InstanceSocket(const InstanceSocket&) = delete;
  InstanceSocket& operator=(const InstanceSocket&) = delete;
  // Removes the socket file, unless a later copy has put its own there since.
  ~InstanceSocket();

  // Readable when a later copy connects.
  int fd() const { return listener_.get(); }
  // The next copy waiting to be accepted, if any (never blocks).
  std::optional<InstanceCaller> acceptCaller();

 private:
  InstanceSocket(UniqueFd listener, std::string path, unsigned long inode)
      : listener_(std::move(listener)), path_(std::move(path)), inode_(inode) {}
  UniqueFd listener_;
  std::string path_;
  unsigned long inode_;  // of the socket file this copy made
};

}  // namespace vornic::platform
