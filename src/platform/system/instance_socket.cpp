#include "platform/system/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <string_view>

namespace vornic::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kRequest = "front\n";
constexpr std::string_view kArgumentsRequest = "args ";
constexpr std::string_view kAnswer = "ok\n";

std::string requestFor(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::string(kRequest);
  std::string request = std::string(kArgumentsRequest) + std::to_string(arguments.size()) + "\n";
  for (const std::string& argument : arguments) {
    request += argument;
    request += '\0';
  }
  return request;
}

enum class Parsed { Incomplete, Whole, Refused };

// A whole request in `received`, its arguments in `arguments`.
Parsed parseRequest(std::string_view received, std::vector<std::string>& arguments) {
  arguments.clear();
  const std::size_t lineEnd = received.find('\n');
  if (lineEnd == std::string_view::npos) {
    const bool mayBeOurs = kRequest.starts_with(received) || kArgumentsRequest.starts_with(received) ||
                           received.starts_with(kArgumentsRequest);
    return mayBeOurs && received.size() <= 32 ? Parsed::Incomplete : Parsed::Refused;
  }
  const std::string_view line = received.substr(0, lineEnd + 1);
  if (line == kRequest) return received.size() == line.size() ? Parsed::Whole : Parsed::Refused;
  if (!line.starts_with(kArgumentsRequest)) return Parsed::Refused;
  const std::string_view countText = line.substr(kArgumentsRequest.size(), line.size() - kArgumentsRequest.size() - 1);
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
  if (error != std::errc{} || end != countText.data() + countText.size() || count == 0 ||
      count > InstanceCaller::kMostArguments) {
    return Parsed::Refused;
  }
  std::string_view rest = received.substr(lineEnd + 1);
  while (arguments.size() < count) {
    const std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return Parsed::Incomplete;
    arguments.emplace_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  return rest.empty() ? Parsed::Whole : Parsed::Refused;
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
    char bytes[4096];
    const ssize_t got = ::recv(connection_.get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got > 0) {
      received_.append(bytes, static_cast<std::size_t>(got));
      if (received_.size() > kMostRequestBytes) return Progress::Finished;  // not one of ours
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Else all that has arrived is read; 0 or another error: the caller is gone.
    hungUp = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    break;
  }
  switch (parseRequest(received_, arguments_)) {
    case Parsed::Incomplete: return hungUp ? Progress::Finished : Progress::Waiting;
    case Parsed::Refused: arguments_.clear(); return Progress::Finished;
    case Parsed::Whole: break;
  }
  [[maybe_unused]] const ssize_t sent =
      ::send(connection_.get(), kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return Progress::Asked;
}

InstanceSocket::Answer InstanceSocket::handOver(const std::string& path, const std::vector<std::string>& arguments,
                                                std::chrono::milliseconds answerWait) {
  const std::optional<sockaddr_un> address = addressOf(path);
  if (!address) return {};
  const Clock::time_point deadline = Clock::now() + answerWait;
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection) return {};
  while (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {};  // nobody, or a stale socket
    // Its queue of callers is full: a process holds the socket but does not accept.
    if (Clock::now() >= deadline) return {RunningCopy::Silent, 0};
    const timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  Answer answer{RunningCopy::Silent, 0};
  // The kernel knows who listens, whether or not it answers.
  ucred peer{};
  socklen_t peerSize = sizeof peer;
  if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0) answer.pid = peer.pid;
  const std::string request = requestFor(arguments);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(connection.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(connection.get(), POLLOUT, deadline)) continue;
    return answer;
  }
  std::string reply;
  while (reply.size() < kAnswer.size()) {
    if (!waitFor(connection.get(), POLLIN, deadline)) return answer;
    char bytes[16];
    const ssize_t got = ::recv(connection.get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got == 0) return answer;  // hung up without an answer
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return answer;
    }
    reply.append(bytes, static_cast<std::size_t>(got));
  }
  if (reply.compare(0, kAnswer.size(), kAnswer) == 0) answer.found = RunningCopy::Answered;
  return answer;
}

InstanceSocket::Claim InstanceSocket::claim(const std::string& path, const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds answerWait) {
  // Whether or not the turn was had in time: a copy that holds it for longer
  // than that is stuck, and this one goes on without it.
  // Not ".lock": the copies of earlier versions keep a lock file of their own
  // format there, and would take this one for theirs, held.
  const UniqueFd turn = takeTurn(path + ".turn", Clock::now() + answerWait);
  const Answer answer = handOver(path, arguments, answerWait);
  if (answer.found != RunningCopy::None) return {answer.found, answer.pid, nullptr, {}};
  return listen(path);
}

InstanceSocket::Claim InstanceSocket::listen(const std::string& path) {
  Claim claim;
  const std::optional<sockaddr_un> address = addressOf(path);
  if (!address) {
    claim.failure = InstanceSocketFailure{InstanceSocketFailure::Kind::PathTooLong, path, 0};
    return claim;
  }
  // A socket left by a copy that was killed: nobody is served by it any more.
  ::unlink(path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    claim.failure = InstanceSocketFailure{InstanceSocketFailure::Kind::SystemRefused, {}, errno};
    return claim;
  }
  struct stat made {};
  // Only this user's copies may call.
  if (::chmod(path.c_str(), 0600) != 0 || ::stat(path.c_str(), &made) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    claim.failure = InstanceSocketFailure{InstanceSocketFailure::Kind::SystemRefused, {}, errno};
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
  acceptFailed_ = false;
  for (;;) {
    const int connection = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0) return InstanceCaller(UniqueFd(connection));
    if (errno == EINTR || errno == ECONNABORTED) continue;
    acceptFailed_ = errno != EAGAIN && errno != EWOULDBLOCK;
    return std::nullopt;
  }
}

}  // namespace vornic::platform
