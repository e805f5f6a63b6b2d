#pragma once
// The socket through which a later copy of the program hands its arguments to the
// copy that runs: the running copy listens on it; a later one connects, sends its
// request and ends once the running copy has answered ("ok\n"). The request is
// "front\n" for no arguments (what earlier versions send), else "args N\n" and N
// arguments, each ended by a NUL byte. A plain Unix-domain socket, so that the
// program needs no networking library for it.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/instance_failure.h"
#include "platform/system/unique_fd.h"

namespace vornic::platform {

// A later copy that connected, until its request is read and answered.
class InstanceCaller {
 public:
  explicit InstanceCaller(UniqueFd connection) : connection_(std::move(connection)) {}
  int fd() const { return connection_.get(); }

  enum class Progress { Waiting, Asked, Finished };
  // Reads what has arrived without blocking; a whole request is answered at
  // once. Waiting: more is to come; else the caller is done with.
  Progress readRequest();
  // What an answered request handed over; empty for "front".
  const std::vector<std::string>& arguments() const { return arguments_; }

  // The most a request may carry; a caller that sends more is hung up on.
  static constexpr std::size_t kMostArguments = 256;
  static constexpr std::size_t kMostRequestBytes = 64 * 1024;

 private:
  UniqueFd connection_;
  std::string received_;
  std::vector<std::string> arguments_;
};

class InstanceSocket {
 public:
  enum class RunningCopy {
    None,      // nobody listens (or only a socket left by a killed copy)
    Answered,  // a copy took the request: this one should end
    Silent,    // a copy is there (a process holds the socket) but gave no answer in time
  };
  struct Answer {
    RunningCopy found = RunningCopy::None;
    pid_t pid = 0;  // the process that listens, where the kernel says; 0 where not
  };
  struct Claim {
    RunningCopy found = RunningCopy::None;
    pid_t pid = 0;
    // Null when a copy answered, or when listening failed (see failure).
    std::unique_ptr<InstanceSocket> listening;
    std::optional<InstanceSocketFailure> failure;  // why this copy cannot listen
  };

  // Takes turns with copies starting at the same moment (a lock on a file beside
  // the socket, released by the kernel if its holder dies), hands `arguments` to
  // a copy at `path`, and unless one is there, listens at `path` itself,
  // replacing whatever socket file was there.
  static Claim claim(const std::string& path, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds answerWait);

  // Listens at `path`, replacing whatever socket file was there: where copies
  // meet elsewhere, this copy's own socket.
  static Claim listen(const std::string& path);

  // Connects to `path`, hands over `arguments` and waits up to `answerWait`.
  static Answer handOver(const std::string& path, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds answerWait);

  InstanceSocket(const InstanceSocket&) = delete;
  InstanceSocket& operator=(const InstanceSocket&) = delete;
  // Removes the socket file, unless a later copy has put its own there since.
  ~InstanceSocket();

  // Readable when a later copy connects.
  int fd() const { return listener_.get(); }
  // The next copy waiting to be accepted, if any (never blocks). Empty with
  // acceptFailed() true when the system refused (out of descriptors): the caller
  // stays queued, and the socket readable, until there is room.
  std::optional<InstanceCaller> acceptCaller();
  bool acceptFailed() const { return acceptFailed_; }

 private:
  InstanceSocket(UniqueFd listener, std::string path, unsigned long inode)
      : listener_(std::move(listener)), path_(std::move(path)), inode_(inode) {}
  UniqueFd listener_;
  std::string path_;
  unsigned long inode_;  // of the socket file this copy made
  bool acceptFailed_ = false;
};

}  // namespace vornic::platform
