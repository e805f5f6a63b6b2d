#include "platform/system/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace vornic::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kRequest = "front\n";
constexpr std::string_view kArgumentsRequest = "args\n";
constexpr std::string_view kAnswer = "ok\n";
// Far more than a command line of ours: a caller that sends more is no copy of this program.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// "args\n" and NUL-ended arguments up to an empty one: the arguments, or
// nothing while the request is not whole.
std::optional<std::vector<std::string>> argumentsOf(std::string_view request) {
  std::vector<std::string> arguments;
  std::size_t at = kArgumentsRequest.size();
  for (;;) {
    const std::size_t end = request.find('\0', at);
    if (end == std::string_view::npos) return std::nullopt;
    if (end == at) return arguments;
    arguments.emplace_back(request.substr(at, end - at));
    at = end + 1;
  }
}

std::string requestFor(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::string(kRequest);
  std::string request(kArgumentsRequest);
  for (const std::string& argument : arguments) request += argument + '\0';
  return request + '\0';
}

std::optional<sockaddr_un> addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, millisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The lock that lets copies started at the same moment take turns. Held until
// the returned descriptor closes; a copy that dies lets go with it.
UniqueFd takeTurn(const std::string& lockPath, Clock::time_point deadline) {
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return {};
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return {};
    // The other copy holds it only while it asks and starts listening.
    if (Clock::now() >= deadline) return {};
    const timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return lock;
}

}  // namespace

InstanceCaller::Progress InstanceCaller::readRequest() {
  bool hungUp = false;
  for (;;) {
    char bytes[64];
    const ssize_t got = ::recv(connection_.get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got > 0) {
      received_.append(bytes, static_cast<std::size_t>(got));
      if (received_.size() > kMaxRequestBytes) return Progress::Finished;  // not one of ours
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Else all that has arrived is read; 0 or another error: the caller is gone.
    hungUp = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    break;
  }
  const std::size_t lineEnd = received_.find('\n');
  if (lineEnd == std::string::npos) return hungUp ? Progress::Finished : Progress::Waiting;
  const std::string_view line = std::string_view(received_).substr(0, lineEnd + 1);
  if (line == kArgumentsRequest) {
    std::optional<std::vector<std::string>> arguments = argumentsOf(received_);
    if (!arguments) return hungUp ? Progress::Finished : Progress::Waiting;
    arguments_ = std::move(*arguments);
  } else if (line != kRequest) {
    return Progress::Finished;
  }
  [[maybe_unused]] const ssize_t sent =
      ::send(connection_.get(), kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return Progress::AskedForTheFront;
}

InstanceSocket::RunningCopy InstanceSocket::askForTheFront(const std::string& path,
                                                           std::chrono::milliseconds answerWait,
                                                           const std::vector<std::string>& arguments) {
  const std::optional<sockaddr_un> address = addressOf(path);
  if (!address) return RunningCopy::None;
  const Clock::time_point deadline = Clock::now() + answerWait;
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection) return RunningCopy::None;
  while (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return RunningCopy::None;  // nobody, or a stale socket
    // Its queue of callers is full: a copy is there but does not accept.
    if (Clock::now() >= deadline) return RunningCopy::Silent;
    const timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  const std::string request = requestFor(arguments);
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t wrote = ::send(connection.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!waitFor(connection.get(), POLLOUT, deadline)) return RunningCopy::Silent;
    } else {
      return RunningCopy::None;
    }
  }
  std::string reply;
  while (reply.size() < kAnswer.size()) {
    if (!waitFor(connection.get(), POLLIN, deadline)) return RunningCopy::Silent;
    char bytes[16];
    const ssize_t got = ::recv(connection.get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got == 0) return RunningCopy::Silent;  // hung up without an answer
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return RunningCopy::Silent;
    }
    reply.append(bytes, static_cast<std::size_t>(got));
  }
  return reply.compare(0, kAnswer.size(), kAnswer) == 0 ? RunningCopy::Answered : RunningCopy::None;
}

InstanceSocket::Claim InstanceSocket::claim(const std::string& path, std::chrono::milliseconds answerWait,
                                            const std::vector<std::string>& arguments) {
  Claim claim;
  // Whether or not the turn was had in time: a copy that holds it for longer
  // than that is stuck, and this one goes on without it.
  // Not ".lock": the copies of earlier versions keep a lock file of their own
  // format there, and would take this one for theirs, held.
  const UniqueFd turn = takeTurn(path + ".turn", Clock::now() + answerWait);
  claim.found = askForTheFront(path, answerWait, arguments);
  if (claim.found == RunningCopy::Answered) return claim;

  const std::optional<sockaddr_un> address = addressOf(path);
  if (!address) {
    claim.failure = "the socket's path is too long: " + path;
    return claim;
  }
  // A socket left by a copy that was killed (or one that does not answer):
  // nobody is served by it any more.
  ::unlink(path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    claim.failure = std::strerror(errno);
    return claim;
  }
  struct stat made {};
  // Only this user's copies may call.
  if (::chmod(path.c_str(), 0600) != 0 || ::stat(path.c_str(), &made) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    claim.failure = std::strerror(errno);
    ::unlink(path.c_str());
    return claim;
  }
  claim.listening.reset(new InstanceSocket(std::move(listener), path, static_cast<unsigned long>(made.st_ino)));
  return claim;
}

InstanceSocket::~InstanceSocket() {
  struct stat now {};
  if (::stat(path_.c_str(), &now) == 0 && static_cast<unsigned long>(now.st_ino) == inode_) {
    ::unlink(path_.c_str());
  }
}

std::optional<InstanceCaller> InstanceSocket::acceptCaller() {
  for (;;) {
    const int connection = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0) return InstanceCaller(UniqueFd(connection));
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return std::nullopt;
  }
}

}  // namespace vornic::platform
