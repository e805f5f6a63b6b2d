// The floors the end-to-end figures are held against: the least a program can
// do to turn a controller into pointer motion and a key through XTest.
//
//   vornic_floor event   blocks on the controller's node (descriptor 3) and makes
//                        one XTest call per change that matches
//   vornic_floor sdl     polls SDL every millisecond; its controller is an SDL
//                        virtual joystick that a feeder thread sets from the
//                        records arriving on descriptor 3
//   vornic_floor clock   wakes every millisecond as the SDL floor does, but
//                        reads no service: a feeder thread keeps the last
//                        records' values, so a tick is only the wake-up and
//                        its XTest call (what a held stick costs at the least)
//
// Either moves the pointer right by one pixel while axis 0 stands at 32767
// (the event floor once per change, the SDL floor on every poll) and types "a"
// when button 3 goes down. It prints "ready" once it can act, and on SIGUSR1 one
// line "moves cpu-seconds wake-ups", counted since it started, without the
// feeder thread. It ends when descriptor 3 ends or at SIGTERM.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "thread_switches.h"

namespace {

constexpr int kNodeFd = 3;
constexpr std::int32_t kRight = 32767;
constexpr int kKeyButton = 3;
constexpr std::uint16_t kEvKey = 1;
constexpr std::uint16_t kEvAbs = 3;
constexpr std::uint16_t kAbsX = 0;
constexpr std::uint16_t kFirstButton = 0x120;

// One evdev record on a 64-bit system.
struct Record {
  std::int64_t seconds;
  std::int64_t microseconds;
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
};
static_assert(sizeof(Record) == 24);

volatile sig_atomic_t g_reportAsked = 0;
volatile sig_atomic_t g_stop = 0;
std::atomic<long> g_feederTid{0};
long g_moves = 0;


double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}


pthread_t g_feeder{};
bool g_hasFeeder = false;

void reportIfAsked() {
  if (!g_reportAsked) return;
  g_reportAsked = 0;
  double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  if (g_hasFeeder) {
    clockid_t feederClock{};
    if (pthread_getcpuclockid(g_feeder, &feederClock) == 0) cpu -= cpuSeconds(feederClock);
  }
  std::printf("%ld %.6f %lld\n", g_moves, cpu, vornic::bench::contextSwitches(g_feederTid.load()));
  std::fflush(stdout);
}

class XTest {
 public:
  XTest() : display_(XOpenDisplay(nullptr)) {
    int ignored = 0;
    if (display_ && !XTestQueryExtension(display_, &ignored, &ignored, &ignored, &ignored)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    if (display_) key_ = XKeysymToKeycode(display_, XK_a);
  }
  ~XTest() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr && key_ != 0; }
  void moveRight() {
    XTestFakeRelativeMotionEvent(display_, 1, 0, CurrentTime);
    XFlush(display_);
    ++g_moves;
  }
  void typeA() {
    XTestFakeKeyEvent(display_, key_, True, CurrentTime);
    XTestFakeKeyEvent(display_, key_, False, CurrentTime);
    XFlush(display_);
  }

 private:
  Display* display_;
  KeyCode key_ = 0;
};

// Reads what is there; false when the node ended.
template <typename OnRecord>
bool drainNode(OnRecord onRecord) {
  Record records[64];
  for (;;) {
    const ssize_t got = ::read(kNodeFd, records, sizeof records);
    if (got > 0) {
      for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(Record)); ++i) onRecord(records[i]);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

int eventFloor(XTest& x) {
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd node{kNodeFd, POLLIN, 0};
  while (!g_stop) {
    reportIfAsked();
    const int ready = ::poll(&node, 1, -1);
    if (ready < 0) continue;  // a signal
    const bool open = drainNode([&x](const Record& r) {
      if (r.type == kEvAbs && r.code == kAbsX && r.value == kRight) x.moveRight();
      if (r.type == kEvKey && r.code == kFirstButton + kKeyButton && r.value == 1) x.typeA();
    });
    if (!open) break;
  }
  return 0;
}

// Runs feed(record) on a thread of its own for every record on the node,
// until the node ends; the reports and the stop stay with the calling thread.
template <typename Feed>
std::thread startFeeder(Feed feed) {
  std::thread feeder([feed] {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    g_feederTid = vornic::bench::threadId();
    pollfd node{kNodeFd, POLLIN, 0};
    for (;;) {
      if (::poll(&node, 1, -1) < 0) continue;
      if (!drainNode(feed)) break;
    }
    g_stop = 1;
  });
  g_feeder = feeder.native_handle();
  g_hasFeeder = true;
  while (g_feederTid.load() == 0) std::this_thread::yield();
  return feeder;
}

// Sleeps to the next millisecond on the clock, then runs tick, until stopped.
template <typename Tick>
void everyMillisecond(Tick tick) {
  std::printf("ready\n");
  std::fflush(stdout);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!g_stop) {
    reportIfAsked();
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) reportIfAsked();
    tick();
  }
}

// The clock floor's view of the controller; the feeder, detached at the end,
// may still write them until the process ends.
std::atomic<std::int32_t> g_axis0{0};
std::atomic<bool> g_keyDown{false};

int clockFloor(XTest& x) {
  std::thread feeder = startFeeder([](const Record& r) {
    if (r.type == kEvAbs && r.code == kAbsX) g_axis0 = r.value;
    if (r.type == kEvKey && r.code == kFirstButton + kKeyButton) g_keyDown = r.value != 0;
  });
  bool wasDown = false;
  everyMillisecond([&] {
    if (g_axis0.load(std::memory_order_relaxed) == kRight) x.moveRight();
    const bool down = g_keyDown.load(std::memory_order_relaxed);
    if (down && !wasDown) x.typeA();
    wasDown = down;
  });
  feeder.detach();  // it may be blocked on a node that outlives us
  return 0;
}

int sdlFloor(XTest& x) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_JoystickEventState(SDL_IGNORE);
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 16, 0);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (joystick == nullptr) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  std::thread feeder = startFeeder([joystick](const Record& r) {
    if (r.type == kEvAbs && r.code < 2) SDL_JoystickSetVirtualAxis(joystick, r.code, static_cast<std::int16_t>(r.value));
    if (r.type == kEvKey && r.code >= kFirstButton)
      SDL_JoystickSetVirtualButton(joystick, r.code - kFirstButton, r.value ? SDL_PRESSED : SDL_RELEASED);
  });
  bool wasDown = false;
  everyMillisecond([&] {
    SDL_JoystickUpdate();
    if (SDL_JoystickGetAxis(joystick, 0) == kRight) x.moveRight();
    const bool down = SDL_JoystickGetButton(joystick, kKeyButton) != 0;
    if (down && !wasDown) x.typeA();
    wasDown = down;
  });
  feeder.detach();  // it may be blocked on a node that outlives us
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "event" && mode != "sdl" && mode != "clock") {
    std::fprintf(stderr, "usage: vornic_floor event|sdl|clock   (the controller's node on descriptor 3)\n");
    return 2;
  }
  struct sigaction report{};
  report.sa_handler = [](int) { g_reportAsked = 1; };
  sigaction(SIGUSR1, &report, nullptr);
  struct sigaction stop{};
  stop.sa_handler = [](int) { g_stop = 1; };
  sigaction(SIGTERM, &stop, nullptr);
  XTest x;
  if (!x.ok()) {
    std::fprintf(stderr, "no X display with XTEST\n");
    return 1;
  }
  if (mode == "event") return eventFloor(x);
  return mode == "sdl" ? sdlFloor(x) : clockFloor(x);
}
