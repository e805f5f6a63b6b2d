/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes in a pipe, so that an event loop can watch its read
 * end. Later calls return the same descriptor once the pipe exists.
 */
#include "platform/system/termination.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <initializer_list>
#include <signal.h>
#include <unistd.h>

namespace vornic::platform {
namespace {
int pipeFds[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here.
  [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
}
}  // namespace

int terminationRequestFd() {
  if (pipeFds[0] >= 0) return pipeFds[0];
  if (::pipe(pipeFds) != 0) return -1;
  // Done before the handlers are installed: a full pipe must not block the handler, and the
  // draining read must return once the pipe is empty.
  for (int fd : pipeFds) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
  return pipeFds[0];
}

void acknowledgeTerminationRequest() {
  char buffer[16];
  while (pipeFds[0] >= 0 && ::read(pipeFds[0], buffer, sizeof buffer) > 0) {
  }
}
}  // namespace vornic::platform
#else
namespace vornic::platform {
int terminationRequestFd() { return -1; }
void acknowledgeTerminationRequest() {}
}  // namespace vornic::platform
#endif
