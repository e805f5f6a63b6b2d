#include "platform/input/input_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace vornic::platform {

namespace {

constexpr const char* kGuardArgument = "--input-guard";

// A guard that takes nothing for this long is not keeping up: the program
// does not wait for it, it starts another.
constexpr int kStallLimitMs = 1000;
// What may wait for the guard before it is given up at once.
constexpr std::size_t kMostQueued = 4u << 20;
// Guards started in one run: one that dies again and again is not started forever.
constexpr int kMostStarts = 16;

struct StartedGuard {
  UniqueFd fd;
  pid_t pid = 0;
};

// The guard: this program's file run again in its guard mode, in a session of
// its own, nobody's child here (the program never reaps it). Between fork and
// exec only async-signal-safe calls, as other threads may be running.
std::optional<StartedGuard> spawnGuard() {
#if defined(VORNIC_HAVE_XTEST) && defined(__linux__)
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
  UniqueFd ours(fds[0]);
  UniqueFd guards(fds[1]);
  char fdText[16];
  const auto written = std::to_chars(fdText, fdText + sizeof fdText - 1, guards.get());
  *written.ptr = '\0';
  char name[32];
  std::snprintf(name, sizeof name, "%s", kInputGuardName);
  char argument[32];
  std::snprintf(argument, sizeof argument, "%s", kGuardArgument);
  char* const argv[] = {name, argument, fdText, nullptr};

  const pid_t first = ::fork();
  if (first < 0) return std::nullopt;
  if (first == 0) {
    const pid_t guard = ::fork();
    if (guard == 0) {
      ::setsid();
      ::fcntl(fds[1], F_SETFD, 0);
      ::execv("/proc/self/exe", argv);
      ::_exit(127);
    }
    // The program learns the guard's pid from its end of the socket.
    if (guard > 0) [[maybe_unused]] const auto sent = ::write(fds[1], &guard, sizeof guard);
    ::_exit(0);
  }
  guards.reset();
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t pid = 0;
  ssize_t got = 0;
  do {
    got = ::read(ours.get(), &pid, sizeof pid);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof pid) || pid <= 0) return std::nullopt;
  ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  return StartedGuard{std::move(ours), pid};
#else
  return std::nullopt;
#endif
}

}  // namespace

// The event loop's watch on the guard: its end closing (it died), room to send
// what waits, and the time it has taken nothing.
struct InputGuardLink::Watch : QObject {
  Watch(InputGuardLink& owner, int fd)
      : QObject(QCoreApplication::instance()), link(owner), closed(fd, QSocketNotifier::Read, this),
        room(fd, QSocketNotifier::Write, this) {
    room.setEnabled(false);
    stall.setSingleShot(true);
    stall.setInterval(kStallLimitMs);
    QObject::connect(&closed, &QSocketNotifier::activated, this, [this, fd] {
      char buffer[64];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) this->link.replace();
    });
    QObject::connect(&room, &QSocketNotifier::activated, this, [this] { this->link.flush(); });
    QObject::connect(&stall, &QTimer::timeout, this, [this] {
      // Stopped, or stuck: it is ended so that it cannot undo anything later.
      if (this->link.pid_ > 0) ::kill(this->link.pid_, SIGKILL);
      this->link.replace();
    });
  }
  ~Watch() override {
    if (link.watch_ == this) link.watch_ = nullptr;
  }
  void stop() {
    closed.setEnabled(false);
    room.setEnabled(false);
    stall.stop();
  }

  InputGuardLink& link;
  QSocketNotifier closed;
  QSocketNotifier room;
  QTimer stall;
};

InputGuardLink& inputGuard() {
  static InputGuardLink link;
  return link;
}

void InputGuardLink::attach(UniqueFd fd, pid_t pid) {
  fd_ = std::move(fd);
  pid_ = pid;
  ++started_;
  queued_.clear();
  for (const GuardMessage& message : told_.replay()) {
    queued_.append(reinterpret_cast<const char*>(&message), sizeof message);
  }
  flush();
}

void InputGuardLink::send(const GuardMessage& message) {
  if (!fd_) return;
  if (message.kind == GuardMessage::Kind::Presence) inUse_ = true;
  told_.apply(message);
  queued_.append(reinterpret_cast<const char*>(&message), sizeof message);
  if (queued_.size() > kMostQueued) {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    replace();
    return;
  }
  flush();
}

// Sends what waits as far as the guard takes it, never waiting itself.
void InputGuardLink::flush() {
  bool tookSome = false;
  while (fd_ && !queued_.empty()) {
    const ssize_t sent = ::send(fd_.get(), queued_.data(), queued_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      queued_.erase(0, static_cast<std::size_t>(sent));
      tookSome = true;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    replace();  // the guard has gone
    return;
  }
  if (!fd_) return;
  watch();
  if (!watch_) return;
  watch_->room.setEnabled(!queued_.empty());
  if (queued_.empty()) {
    watch_->stall.stop();
  } else if (tookSome || !watch_->stall.isActive()) {
    watch_->stall.start();
  }
}

void InputGuardLink::watch() {
  if (watch_ || !fd_ || !QCoreApplication::instance()) return;
  watch_ = new Watch(*this, fd_.get());
}

void InputGuardLink::replace() {
  if (watch_) {
    watch_->stop();
    watch_->deleteLater();
    watch_ = nullptr;
  }
  fd_.reset();
  pid_ = 0;
  queued_.clear();
  // After a clean end there is nothing to guard.
  if (dismissed_ || told_.cleanEnd()) return;
  if (started_ >= kMostStarts) {
    std::fprintf(stderr, "vornic: the input guard ended %d times; no new one is started\n", started_);
    return;
  }
  if (auto guard = spawnGuard()) attach(std::move(guard->fd), guard->pid);
}

void InputGuardLink::dismiss() {
  if (!fd_) return;
  allReleased();
  dismissed_ = true;
  if (watch_) {
    watch_->stop();
    watch_->deleteLater();
    watch_ = nullptr;
  }
  fd_.reset();
}

void startInputGuard() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || inputGuard().running()) return;
  if (auto guard = spawnGuard()) inputGuard().attach(std::move(guard->fd), guard->pid);
}

void runInputGuardIfAsked(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], kGuardArgument) != 0) return;
#if defined(VORNIC_HAVE_XTEST) && defined(__linux__)
  int fd = -1;
  const char* end = argv[2] + std::strlen(argv[2]);
  struct stat status {};
  if (std::from_chars(argv[2], end, fd).ptr != end || ::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
    ::_exit(2);
  }
  runInputGuard(fd);
#else
  ::_exit(2);
#endif
}

}  // namespace vornic::platform
