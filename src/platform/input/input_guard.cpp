#include "platform/input/input_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vornic::platform {

InputGuardLink& inputGuard() {
  static InputGuardLink link;
  return link;
}

void InputGuardLink::send(const GuardMessage& message) {
  if (fd_ < 0) return;
  if (message.kind == GuardMessage::Kind::Presence) inUse_ = true;
  const auto* bytes = reinterpret_cast<const char*>(&message);
  std::size_t left = sizeof message;
  while (left > 0) {
    const ssize_t written = ::send(fd_, bytes, left, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // The guard has gone: nothing more to tell.
      ::close(fd_);
      fd_ = -1;
      return;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

void InputGuardLink::dismiss() {
  if (fd_ < 0) return;
  allReleased();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void startInputGuard() {
#if defined(VORNIC_HAVE_XTEST) && defined(__linux__)
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || inputGuard().running()) return;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  // Twice, so that the guard is nobody's child here: the program never has to
  // reap it, and it cannot become a zombie of ours.
  const pid_t first = ::fork();
  if (first < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (first == 0) {
    ::close(fds[0]);
    if (::fork() == 0) runInputGuard(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  inputGuard().attach(fds[0]);
#endif
}

}  // namespace vornic::platform
