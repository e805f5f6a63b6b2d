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
  if (!fd_) return;
  if (message.kind == GuardMessage::Kind::Presence) inUse_ = true;
  const auto* bytes = reinterpret_cast<const char*>(&message);
  std::size_t left = sizeof message;
  while (left > 0) {
    const ssize_t written = ::send(fd_.get(), bytes, left, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // The guard has gone: nothing more to tell.
      fd_.reset();
      return;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

void InputGuardLink::dismiss() {
  if (!fd_) return;
  allReleased();
  fd_.reset();
}

void startInputGuard() {
#if defined(VORNIC_HAVE_XTEST) && defined(__linux__)
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || inputGuard().running()) return;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  UniqueFd ours(fds[0]);
  UniqueFd guards(fds[1]);
  // Twice, so that the guard is nobody's child here: the program never has to
  // reap it, and it cannot become a zombie of ours.
  const pid_t first = ::fork();
  if (first < 0) return;
  if (first == 0) {
    ours.reset();
    if (::fork() == 0) runInputGuard(guards.release());
    ::_exit(0);
  }
  guards.reset();
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  inputGuard().attach(std::move(ours));
#endif
}

}  // namespace vornic::platform
