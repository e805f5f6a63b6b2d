#pragma once
// What /proc shows of a local client's process, read to learn whether it has
// handled the keys sent to it: the state letter of its main thread, what it
// sleeps in, and how often it has been switched out. The parsing is pure code,
// apart from the one call that reads the files.
#include <chrono>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace vornic::platform {

// The fields of /proc/PID/status that matter here.
struct ProcessStatus {
  bool read = false;   // a State: line was found
  char state = 0;      // its letter: R, S, D, T (stopped), t (traced), Z, X, I ...
  long long switches = 0;  // voluntary + involuntary context switches
  friend bool operator==(const ProcessStatus&, const ProcessStatus&) = default;
};

ProcessStatus parseProcessStatus(std::string_view status);

// Whether /proc/PID/wchan names a kernel function a thread sleeps in while it
// waits for input on descriptors (select, poll, epoll). Compilers add suffixes
// such as ".constprop.0" to some of them.
bool isInputWait(std::string_view wchan);

// A look at a process.
struct ProcessLook {
  bool gone = false;           // no such process, or one that has exited (a zombie)
  bool stopped = false;        // stopped by a signal or a tracer: it reads nothing
  bool waitsForInput = false;  // asleep in select, poll or epoll
  long long switches = 0;
};

ProcessLook lookAtProcess(pid_t pid);

// What the process of a client that does not answer pings shows, look by look.
// Handled: its main thread sat waiting for input, without once running, for
// kIdleSpan after its events reached it; or, for a client that never rests that
// long (a terminal printing a build log), it came back to its wait kBusyTurns
// times, each after running. Main loops (Xlib's, Xt's, GLib's) read and dispatch
// every queued X event before they wait again, and a wait with an X event
// unread ends at once, so a turn through the wait after the events arrived
// has dispatched them. A stopped process proves nothing, however long it stays.
class IdleWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kIdleSpan{100};
  static constexpr int kBusyTurns = 3;

  // One look, taken after the events reached the client; true once handled.
  bool look(bool waitsForInput, long long switches, Clock::time_point now);

 private:
  std::optional<Clock::time_point> idleSince_;
  long long idleSwitches_ = 0;
  int turns_ = 0;
  std::optional<long long> lastWaitSwitches_;
};

}  // namespace vornic::platform
