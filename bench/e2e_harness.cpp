// End-to-end figures of the real window under an X server: a stand-in evdev
// controller on one side, the real XTest backend on the other, and a second X
// connection that sees what the X server reports. Prints one table; asserts
// nothing about time. "--short" (or any --benchmark_min_time, as the test script
// passes) runs every figure for a fraction of a second.
//
// Threads: the main thread runs the window's event loop, as in the program. A
// director thread plays the user: it sets the virtual controller (the stand-in
// node takes its own lock, so this is safe from another thread), then watches the X server
// on its own connection, so its observations never wait on the window's thread.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/failure_text.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "platform/input/input.h"
#include "platform/controller/joystick.h"
#include "support/own_x_server.h"
#include "thread_switches.h"
#include "x_client.h"

// Times the program's start-up, its idle cost and its reactions to a controller, phase by phase,
// and turns each measurement into a row of one table. run() parses the options, settles on an X
// server, times the separate program, then builds a Window and hands it to a Director on a second
// thread while the main thread stays in the event loop. Director changes the virtual pad, watches
// the result through its own XClient and reaches the window's objects through onWindow(). Results
// gather in g_rows and awaited things that failed to happen in g_misses, which decides the exit
// status once the table is printed.
extern char** environ;

namespace vornic::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- What to run, and for how long ----

const std::set<std::string> kPhases = {"startup", "memory",  "rest",   "hold",   "release", "stick", "noise",
                                        "held",    "keylist", "typing", "keytap", "lent",    "floors", "away",
                                        "none",    "nofolder"};

struct Options {
  bool shortMode = false;
  std::string tsvPath;
  std::string program = VORNIC_PROGRAM;
  std::set<std::string> phases = kPhases;
  bool withNode = true;
  bool pointerOptions = false;  // every pointer option on in the window under test
  std::string floorProgram = VORNIC_FLOOR;
};

// durationsFor() fills this by position, so a field added or moved here has to be added or moved
// in both of its lists. typings must be at least 2: typing() reports the first call apart and
// takes its median from the rest.
struct Durations {
  std::chrono::milliseconds warmUp, rest, hold, memoryFirst, memoryGrowth, memorySample;
  int launches, releases, deflections, fileRounds, typings;
};

// Full mode watches memory for 60 s and then 600 s more, which makes it by far the longest phase;
// short mode cuts that to one second each. Budgets are the same in both modes, so a short run's
// verdicts rest on few samples: with 10 presses, for instance, the p99 is simply the slowest one.
Durations durationsFor(bool shortMode) {
  if (shortMode) return {100ms, 500ms, 500ms, 1000ms, 1000ms, 250ms, 2, 10, 20, 1, 2};
  return {300ms, 10s, 5s, 60s, 600s, 10s, 10, 200, 200, 3, 20};
}

// ---- The table ----

struct Row {
  std::string key;     // for --tsv, stable across runs
  std::string figure;  // for people
  std::string budget;
  double value;
  std::string unit;
  // Empty for a figure without a budget, which prints no verdict; that differs from false, which
  // prints OVER.
  std::optional<bool> withinBudget;
};
// Neither this nor g_misses has a lock. The main thread writes them before the director starts and
// reads them after joining it, and in between they are touched on the director's thread alone, so
// a callback run on the window's thread must not report or count a miss itself.
std::vector<Row> g_rows;
// Counts things that were awaited and did not happen or could not be done, not budgets exceeded:
// any miss makes run() return 1, while an OVER row leaves the exit status alone.
int g_misses = 0;

void report(std::string key, std::string figure, double value, std::string unit, std::string budget = "",
            std::optional<bool> within = std::nullopt) {
  g_rows.push_back({std::move(key), std::move(figure), std::move(budget), value, std::move(unit), within});
}

void printTable(const Options& options) {
  std::printf("\n%-66s %12s  %-6s %-10s %s\n", "figure", "value", "unit", "budget", "");
  std::printf("%s\n", std::string(104, '-').c_str());
  for (const Row& r : g_rows) {
    // The first test asks whether there is a verdict at all, the second what it is.
    const char* verdict = !r.withinBudget ? "" : *r.withinBudget ? "within" : "OVER";
    std::printf("%-66s %12.3f  %-6s %-10s %s\n", r.figure.c_str(), r.value, r.unit.c_str(),
                r.budget.c_str(), verdict);
  }
  if (options.shortMode) std::printf("(short mode: durations cut to fractions of a second; see --help)\n");
  if (!options.tsvPath.empty()) {
    // Opened for appending, so repeated runs collect in one file; the keys are what tells the
    // figures apart there.
    std::ofstream out(options.tsvPath, std::ios::app);
    for (const Row& r : g_rows) out << r.key << '\t' << r.value << '\t' << r.unit << '\n';
  }
}

// ---- Process accounting ----

double cpuSeconds() {
  // RUSAGE_SELF adds up user and system time over all threads of this process and leaves children
  // out, so neither the launched program nor a floor counts here. CpuWindow subtracts the
  // director's share itself.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// Resident set in MiB, from the kernel's own accounting.
double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // The kernel gives the number in kB: a line "VmRSS:   30720 kB" reads as 30720 and returns
      // 30 MiB. The unit is left unread.
      std::istringstream fields(line.substr(6));
      double kib = 0;
      fields >> kib;
      return kib / 1024.0;
    }
  }
  return 0;
}

using vornic::bench::contextSwitches;
using vornic::bench::threadId;

// Counts context switches from its construction until perSecond() is called. By default the thread
// that makes it is left out, so a window made on the director's thread does not count the
// director's own sleeping and polling. The members are initialised in order, and switches0 needs
// except to be set already.
struct WakeUpWindow {
  long except = threadId();  // -1: every thread
  long long switches0 = contextSwitches(except);
  Clock::time_point wall0 = Clock::now();
  // ownWakeUps: those the harness itself brought about, left out.
  double perSecond(long long ownWakeUps = 0) const {
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    // Clamped at zero, so that taking off the harness's own wake-ups cannot give a negative rate.
    // With 30 switches in 10 s and one of them the harness's, the result is 2.9 a second.
    const long long counted = std::max(0LL, contextSwitches(except) - switches0 - ownWakeUps);
    return wall > 0 ? static_cast<double>(counted) / wall : 0;
  }
};

// Covers the calling thread alone. A CpuWindow that leaves its thread out must therefore be made
// and read on the same thread, or it would subtract the times of two different ones.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The process's CPU without the thread that makes the window (the director,
// which may be busy playing a noisy stick meanwhile).
struct CpuWindow {
  explicit CpuWindow(bool withoutThisThread = true) : without(withoutThisThread) {}
  bool without;
  // Calls now(), which reads without, so without has to stay declared before it.
  double cpu0 = now();
  Clock::time_point wall0 = Clock::now();
  double now() const { return cpuSeconds() - (without ? threadCpuSeconds() : 0); }
  // The share of a single core: 0.01 s of CPU in 10 s gives 0.1. Several busy threads together can
  // pass 100. Reading does not reset the window, so a later call covers the whole stretch since
  // construction.
  double percentOfOneCore() const {
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    return wall > 0 ? 100.0 * (now() - cpu0) / wall : 0;
  }
};

// Resident memory of another process, in MiB; 0 when it cannot be read.
double residentMiBOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atof skips the blanks before the number and stops at the unit, so the rest of the line needs
    // no parsing.
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.substr(6).c_str()) / 1024.0;
  }
  return 0;
}

// How much of another process's resident memory is its own: its proportional
// share of every page (Pss: a page shared with n processes counts 1/n) and the
// pages no other process maps (Private). Resident memory counts each shared
// library page whole, however many programs share it.
struct MemoryShares {
  double pssMiB = 0, privateMiB = 0;
};
// Adds up the kernel's figures from the process's rollup, turned from kB into MiB. A process that
// has gone or cannot be read leaves both at 0.
MemoryShares memorySharesOf(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  MemoryShares shares;
  std::string line;
  while (std::getline(rollup, line)) {
    // The colon is part of the field name, so "Pss:" does not also match lines such as
    // "Pss_Anon:". A line that is not the field adds 0, which lets every line go through all three
    // lookups.
    const auto kib = [&](const char* field) {
      return line.rfind(field, 0) == 0 ? std::atof(line.substr(std::strlen(field)).c_str()) / 1024.0 : 0.0;
    };
    shares.pssMiB += kib("Pss:");
    shares.privateMiB += kib("Private_Clean:") + kib("Private_Dirty:");
  }
  return shares;
}

// ---- The floors, each a process of its own on a copy of the controller's node ----

class Floor {
 public:
  // One reply of the floor: running totals since it started, and the time on this side when it was
  // asked. Only the difference between two samples means anything as a rate.
  struct Sample {
    long moves = 0;
    double cpuSeconds = 0;
    long long wakeUps = 0;
    Clock::time_point at;
  };

  // Starts the floor program with the controller's node as descriptor 3 and a pipe as its standard
  // output, then waits for the line "ready". Any step that fails leaves ready() false instead of
  // throwing, and the caller has to test it before anything else.
  Floor(const std::string& program, const char* mode, testing::StandInDeviceNode& node) {
    const int nodeCopy = node.opener()(node.path());
    int out[2];
    // Close-on-exec keeps the pipe's own two descriptors out of the child. The copies that dup2
    // makes at 3 and 1 do not carry that flag, so those are what the child is left with.
    if (nodeCopy < 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, nodeCopy, 3);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // posix_spawn takes an array of non-const char pointers, so both strings are copied into
    // storage that may be handed over that way and that lives until the call returns.
    std::string programCopy = program;
    std::string modeCopy = mode;
    char* args[] = {programCopy.data(), modeCopy.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(nodeCopy);
    ::close(out[1]);
    // The parent's copy of the write end is closed by now. With it open, a floor that died would
    // never show as end of file here, and readLine() would sit out its whole time limit.
    from_ = fdopen(out[0], "r");
    ready_ = pid_ > 0 && from_ && readLine() == "ready";
  }
  // The child is stopped and reaped before its pipe is closed, so it does not meet a broken pipe
  // while still running. Each floor in floors() ends here, before the next one starts, so two of
  // them never answer the same controller.
  ~Floor() {
    if (pid_ > 0) stopChild(pid_);
    if (from_) std::fclose(from_);
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // Asks with SIGUSR1 and reads one line: moves, CPU seconds and wake-ups. Call it only when
  // ready() is true, since with pid_ still -1 kill() would signal every process it may reach. A
  // late or malformed reply gives nullopt.
  std::optional<Sample> sample() {
    kill(pid_, SIGUSR1);
    Sample s;
    s.at = Clock::now();
    std::istringstream line(readLine());
    if (!(line >> s.moves >> s.cpuSeconds >> s.wakeUps)) return std::nullopt;
    return s;
  }

 private:
  std::string readLine() {
    // poll() sees the descriptor and not what stdio has already buffered, so this suits an
    // exchange of one line for each request. After 5 s without output, or at end of file, the
    // result is an empty string, which the constructor and sample() both treat as failure.
    pollfd in{fileno(from_), POLLIN, 0};
    if (::poll(&in, 1, 5000) <= 0) return {};
    char text[256];
    if (!std::fgets(text, sizeof text, from_)) return {};
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  static void stopChild(pid_t pid);
  pid_t pid_ = -1;
  FILE* from_ = nullptr;
  bool ready_ = false;
};

// ---- An X server of our own when none is named ----

class OwnXServer {
 public:
  bool start() {
    int number = 90;
    const auto taken = [](int n) {
      struct stat st {};
      return stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0 ||
             stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0;
    };
    while (taken(number)) ++number;
    const std::string name = ":" + std::to_string(number);
    std::vector<std::string> argStrings = {"Xvfb", name,      "-noreset", "-nolisten",
                                           "tcp",  "-screen", "0",        "1024x768x24"};
    std::vector<char*> args;
    for (auto& a : argStrings) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 200; ++i) {
      struct stat st {};
      if (stat(socket.c_str(), &st) == 0) {
        setenv("DISPLAY", name.c_str(), 1);
        std::printf("started Xvfb on %s\n", name.c_str());
        return true;
      }
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// ---- Start-up of the real program, seen from the X server ----

void stopChild(pid_t pid) {
  // Asks first and forces later: 500 looks 10 ms apart give the child about 5 s to end by itself
  // before SIGKILL. Both ways end in a successful waitpid, so no zombie is left behind.
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The qualified name matters: an unqualified stopChild here would find the member and call itself
// without end. The definition stands this late because the free function has to be declared before
// it.
void Floor::stopChild(pid_t pid) { vornic::bench::stopChild(pid); }

// Launches the real program again and again, timing from just before the spawn until the watcher
// sees its window mapped, then reads its memory and stops it. It runs before this process has a
// QApplication, and each launch has fully ended before the next begins.
void measureStartUp(const Options& options, const Durations& d) {
  QTemporaryDir config;  // the child's settings stay out of the user's
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Both variables are dropped before being added with new values below; otherwise the
    // environment would hold two entries of one name, and which one the child obeys would be left
    // to its lookup.
    if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    envStrings.push_back(entry);
  }
  envStrings.push_back("QT_QPA_PLATFORM=xcb");
  envStrings.push_back("XDG_CONFIG_HOME=" + config.path().toStdString());
  std::vector<char*> env;
  // Pointers are taken only once envStrings has stopped growing, as a later push_back could move
  // the strings and leave these dangling.
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = options.program;
  char* args[] = {program.data(), nullptr};

  XClient watcher;
  std::vector<double> ms, resident, proportional, own;
  for (int i = 0; i < d.launches; ++i) {
    // Asked for before the spawn, so that a window that appears quickly is not missed.
    watcher.watchTopLevelMaps();
    pid_t pid = -1;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, env.data()) != 0) {
      std::fprintf(stderr, "cannot start %s\n", program.c_str());
      ++g_misses;
      return;
    }
    Clock::time_point mapped;
    // The deadline counts from t0, not from the return of posix_spawn. A launch that misses it
    // adds no sample at all, so the medians cover only the launches that showed a window, and the
    // row's label says how many those were.
    if (watcher.waitForWindowOf(pid, t0 + 10s, mapped)) {
      ms.push_back(msBetween(t0, mapped));
      // Once whatever start-up left for after the first paint has run.
      std::this_thread::sleep_for(d.warmUp);
      resident.push_back(residentMiBOf(pid));
      const MemoryShares shares = memorySharesOf(pid);
      proportional.push_back(shares.pssMiB);
      own.push_back(shares.privateMiB);
    } else {
      std::fprintf(stderr, "the program's window was not mapped within 10 s\n");
      ++g_misses;
    }
    stopChild(pid);
  }
  if (ms.empty()) return;
  // percentile() takes the nearest rank and does not interpolate: of 10 launches the median is the
  // fifth fastest, of the 2 in short mode the faster one. A quantile of 1.0 gives the slowest.
  const double median = percentile(ms, 0.5);
  report("startup_first_ms", "start-up to window mapped, first launch", ms.front(), "ms");
  report("startup_median_ms",
         "start-up to window mapped, median of " + std::to_string(ms.size()) + " launches", median, "ms",
         "<= 300", median <= 300);
  report("startup_max_ms", "start-up to window mapped, slowest launch", percentile(ms, 1.0), "ms");
  const double rss = percentile(resident, 0.5);
  report("startup_rss_mib", "resident memory after start-up (the program, no controller), median", rss, "MiB",
         "<= 32", rss <= 32);
  report("startup_pss_mib", "— its proportional share (Pss), median", percentile(proportional, 0.5), "MiB");
  report("startup_private_mib", "— pages no other process maps (Private), median", percentile(own, 0.5), "MiB");
}

// ---- The window under test ----

// Notes the start of every poll tick that runs (not one skipped because the
// previous tick of that poll is still inside a wait or its closing yields), and
// every repaint of the window.
class Recorder final : public QObject {
 public:
  // Both connections use this object as context, so they end with it. It keeps a reference to the
  // form, and run() therefore destroys the recorder before the window.
  explicit Recorder(app::MainWindow& form) : form_(form) {
    connect(&form.buttonPollSchedule(), &emulation::PollSchedule::tickStarted, this, [this] {
      if (recording_) button.push_back(Clock::now());
    });
    connect(&form.directionPollSchedule(), &emulation::PollSchedule::tickStarted, this, [this] {
      if (recording_) direction.push_back(Clock::now());
    });
    form.installEventFilter(this);
  }
  // Drops what an earlier phase recorded. This, stop() and the vectors belong to the window's
  // thread, where the ticks and paints arrive; other threads go through onWindow() and copy the
  // results out there.
  void start() {
    button.clear();
    direction.clear();
    paints.clear();
    recording_ = true;
  }
  void stop() { recording_ = false; }

  std::vector<Clock::time_point> button, direction, paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (recording_ && event->type() == QEvent::Paint && watched == &form_) paints.push_back(Clock::now());
    // False lets the event go on to the form, so recording a repaint does not swallow it.
    return false;
  }

 private:
  app::MainWindow& form_;
  bool recording_ = false;
};

// The controller: a stand-in evdev node (before the service's first look), read
// by the evdev service, which announces its changes; --without-node leaves the
// announcements out, so that the polls tick on their timers. The node below is
// the floors' copy of the same changes.
// The node lies in a folder of its own, which stands for /dev/input: where the
// controller comes back, and where one never seen would appear.
struct Window {
  Window(bool withNode, const std::string& deviceFolder, bool withPad = true)
      : virtualPad(withPad ? std::make_unique<VirtualPad>("Vornic Bench Pad") : nullptr),
        node(deviceFolder + "event0"),
        service(withNode ? static_cast<platform::JoystickService*>(&withDeviceNode) : &withoutNews) {
    // Before the pad is joined to it: the pad itself stays plugged.
    if (!withNode || !withPad) node.unplug();
    if (virtualPad) pad.emplace(*virtualPad, node);
  }
  std::unique_ptr<VirtualPad> virtualPad;
  testing::StandInDeviceNode node;
  std::optional<testing::PadWithDeviceNode> pad;  // none for a window without a controller
  std::unique_ptr<platform::JoystickService> joystick = platform::makeJoystickService();
  testing::ServiceWithDeviceNode withDeviceNode{*joystick, 0, node};
  // The same service with its news kept back: nothing tells the polls of a change.
  struct WithoutNews final : platform::JoystickService {
    explicit WithoutNews(platform::JoystickService& service) : inner(service) {}
    platform::ReadStatus read(std::uint32_t id, platform::ControllerReading& reading) override {
      return inner.read(id, reading);
    }
    std::optional<platform::ControllerInfo> info(std::uint32_t id) override { return inner.info(id); }
    platform::JoystickService& inner;
  } withoutNews{*joystick};
  platform::JoystickService* service;
  std::unique_ptr<platform::InputInjector> input =
      platform::makeInputInjector(QGuiApplication::platformName().toStdString());
  ScriptedDialogs dialogs;
  MemorySettings settings;
  std::unique_ptr<app::MainWindow> form;
  std::unique_ptr<Recorder> recorder;
};

// Runs f on the window's thread and waits for it. The window's thread serves it
// from its event loop or from any yield inside a running handler.
template <typename F>
void onWindow(F&& f) {
  // The blocking connection is what lets callers capture locals by reference: f has finished when
  // this returns. Called on the window's own thread it would deadlock, and it also needs that
  // thread to be handling events, so the director must be done before the event loop ends.
  QMetaObject::invokeMethod(qApp, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// The same from a timer of the window's event loop, the way a click arrives.
// Run from inside the delivery of a posted call, a handler's yields would not
// deliver posted events queued before that call, such as a pending repaint.
void fromWindowLoop(const std::function<void()>& f) {
  std::promise<void> done;
  onWindow([&] {
    // onWindow() returns as soon as the timer is set, before f has run. The future is what makes
    // the caller wait, and it keeps f and done alive for the timer's callback, which holds both by
    // reference.
    QTimer::singleShot(0, qApp, [&] {
      f();
      done.set_value();
    });
  });
  done.get_future().wait();
}

struct TickFigures {
  double perSecond = 0;
  double p99GapMs = 0;
  double maxGapMs = 0;
};

// The rate divides all ticks by the whole stretch, while the gaps lie only between neighbouring
// ticks. Ticks at 0, 1, 2 and 5 ms in a stretch of 10 ms give 400 a second, gaps of 1, 1 and 3 ms,
// and 3 ms for both p99 and longest. With fewer than two ticks the gaps are 0.
TickFigures tickFigures(const std::vector<Clock::time_point>& ticks, Clock::time_point from,
                        Clock::time_point to) {
  TickFigures f;
  const double seconds = std::chrono::duration<double>(to - from).count();
  f.perSecond = seconds > 0 ? static_cast<double>(ticks.size()) / seconds : 0;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < ticks.size(); ++i) gaps.push_back(msBetween(ticks[i - 1], ticks[i]));
  f.p99GapMs = percentile(gaps, 0.99);
  f.maxGapMs = percentile(gaps, 1.0);
  return f;
}

// Spins on the X server until cond holds for what it reports; the time it first
// did, or nullopt at the deadline.
template <typename Cond>
std::optional<Clock::time_point> seen(XClient& x, Cond cond, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const XClient::Pointer p = x.pointer();
    // Taken after the server's answer has come back, so a latency includes that round trip and
    // errs on the long side.
    const auto at = Clock::now();
    if (cond(p)) return at;
  }
  // A timeout is counted here, so callers only stop their phase and need not count it again.
  ++g_misses;
  return std::nullopt;
}

class Director {
 public:
  Director(Window& w, const Options& o, const Durations& d) : w_(w), o_(o), d_(d) {}

  void run() {
    if (!x_.ok()) {
      std::fprintf(stderr, "the director cannot open the X display\n");
      ++g_misses;
      return;
    }
    // The window under test stands at 600, 250, so the pointer does not hover over it while it is
    // measured.
    x_.warp(100, 100);  // away from the window
    onWindow([this] { w_.form->controls().activateVornic->click(); });  // both polls on
    std::this_thread::sleep_for(d_.warmUp);
    if (wants("memory")) memory();
    if (wants("rest")) rest();
    if (wants("hold")) hold();
    if (wants("release")) releases();
    if (wants("stick")) stick();
    if (wants("held")) held();
    if (wants("keylist")) keyList();
    if (wants("typing")) typing();
    if (wants("keytap")) keyTap();
    if (wants("lent")) lentTyping();
    if (wants("noise")) noise();
    if (wants("floors")) floors();
    if (wants("away")) away();  // last: the controller does not come back
    onWindow([this] {
      // The button toggles, so clicking it without the check would switch the polls on when they
      // were already off.
      if (w_.form->buttonPollSchedule().switchedOn()) w_.form->controls().activateVornic->click();
    });
  }

 private:
  bool wants(const char* phase) const { return o_.phases.count(phase) > 0; }

  void pause(std::uniform_int_distribution<int>& ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(random_)));
  }

  void memory() {
    std::vector<double> samples;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(d_.memoryFirst);
    const double first = residentMiB();
    double highest = first;
    const auto end = Clock::now() + d_.memoryGrowth;
    while (Clock::now() < end) {
      // The last sleep is cut to what remains, so the growth period does not overrun by up to one
      // sample interval. The explicit type is needed because the two durations have different
      // types.
      std::this_thread::sleep_for(std::min<Clock::duration>(d_.memorySample, end - Clock::now()));
      highest = std::max(highest, residentMiB());
    }
    const double last = residentMiB();
    const std::string after =
        d_.memoryFirst >= 60s ? "one minute" : std::to_string(d_.memoryFirst.count()) + " ms";
    // Full mode's 600,000 ms divided by 60,000 gives "10 minutes"; short mode keeps milliseconds
    // in the label.
    const std::string over = d_.memoryGrowth >= 60s
                                 ? std::to_string(d_.memoryGrowth.count() / 60000) + " minutes"
                                 : std::to_string(d_.memoryGrowth.count()) + " ms";
    report("rss_first_mib", "resident memory after " + after + ", both polls running", first, "MiB",
           "<= 60", first <= 60);
    report("rss_growth_mib", "resident memory growth over the next " + over, last - first, "MiB", "<= 1",
           last - first <= 1);
    report("rss_highest_mib", "resident memory, highest sample", highest, "MiB");
    (void)t0;
  }

  void rest() {
    Clock::time_point from, to;
    CpuWindow cpu;
    onWindow([&] {
      w_.recorder->start();
      from = Clock::now();
    });
    // Started afresh, so that the call that switched the recorder on is not charged to the window
    // at rest.
    cpu = CpuWindow{};
    WakeUpWindow wakeUps;
    std::this_thread::sleep_for(d_.rest);
    // CPU and wake-ups are read before the next onWindow(), which would itself wake the window's
    // thread and count against a budget of 10 a second.
    const double percent = cpu.percentOfOneCore();
    const double wakeUpsPerSecond = wakeUps.perSecond();
    std::vector<Clock::time_point> button, direction;
    onWindow([&] {
      to = Clock::now();
      w_.recorder->stop();
      button = w_.recorder->button;
      direction = w_.recorder->direction;
    });
    const std::string over = " over " + seconds(d_.rest);
    const TickFigures b = tickFigures(button, from, to);
    const TickFigures dir = tickFigures(direction, from, to);
    // Where the controller's changes are announced the polls sleep at rest;
    // without a node they tick on their timers as before.
    report("button_ticks_per_s", "button poll ticks a second at rest" + over, b.perSecond, "1/s");
    report("button_gap_p99_ms", "button poll, p99 gap between ticks", b.p99GapMs, "ms");
    report("direction_ticks_per_s", "direction poll ticks a second at rest" + over, dir.perSecond, "1/s");
    report("direction_gap_p99_ms", "direction poll, p99 gap between ticks", dir.p99GapMs, "ms");
    report("cpu_rest_pct", "CPU, both polls running, controller at rest", percent, "%core", "<= 0.1",
           percent <= 0.1);
    report("wakeups_rest_per_s", "  wake-ups a second meanwhile (threads of the window)", wakeUpsPerSecond,
           "1/s", "<= 10", wakeUpsPerSecond <= 10);
  }

  // What the window does over d_.hold while the controller is held as it is:
  // CPU, wake-ups, and the direction poll's ticks.
  struct HeldFigures {
    // hold() and held() unpack this struct by position into five names, so the order of the fields
    // is part of its use; two fields of the same type swapped here would compile and mix up the
    // figures.
    Clock::time_point from, to;
    std::vector<Clock::time_point> direction;
    double percent = 0;
    double wakeUpsPerSecond = 0;
  };
  HeldFigures measureWhileHeld() {
    // Lets the reaction to the press or the deflection pass, so that what follows measures only
    // the steady state.
    std::this_thread::sleep_for(50ms);
    HeldFigures f;
    onWindow([&] {
      w_.recorder->start();
      f.from = Clock::now();
    });
    CpuWindow cpu;
    WakeUpWindow wakeUps;
    std::this_thread::sleep_for(d_.hold);
    f.percent = cpu.percentOfOneCore();
    f.wakeUpsPerSecond = wakeUps.perSecond();
    onWindow([&] {
      f.to = Clock::now();
      w_.recorder->stop();
      f.direction = w_.recorder->direction;
    });
    return f;
  }

  void hold() {
    w_.pad->button(0, true);  // code 1: the left mouse button
    // Bit 0 of the mask is the left button. Waiting for it makes sure that the window is really
    // inside its release wait before the measurement starts.
    if (!seen(x_, [](const XClient::Pointer& p) { return (p.buttons & 1u) != 0; })) return;
    const auto [from, to, direction, percent, wakeUpsPerSecond] = measureWhileHeld();
    const auto t0 = Clock::now();
    w_.pad->button(0, false);
    const auto up = seen(x_, [](const XClient::Pointer& p) { return (p.buttons & 1u) == 0; });
    report("cpu_hold_pct", "CPU, left button held (a release wait) for " + seconds(d_.hold), percent,
           "%core", "<= 0.2", percent <= 0.2);
    report("wakeups_hold_per_s", "  wake-ups a second meanwhile", wakeUpsPerSecond, "1/s");
    const TickFigures dir = tickFigures(direction, from, to);
    report("hold_direction_ticks_per_s", "direction poll ticks a second during that wait", dir.perSecond,
           "1/s");
    if (up)
      report("hold_release_ms", "release after that hold, seen by another X client", msBetween(t0, *up),
             "ms");
    std::this_thread::sleep_for(20ms);
  }

  void releases() {
    std::vector<double> press, release;
    // Used for the pause while pressed and for the one while released. Varying the length between
    // 5 and 25 ms keeps the presses from falling at the same point of a poll's timer each time.
    std::uniform_int_distribution<int> held(5, 25);
    for (int i = 0; i < d_.releases; ++i) {
      const auto t0 = Clock::now();
      w_.pad->button(0, true);
      const auto down = seen(x_, [](const XClient::Pointer& p) { return (p.buttons & 1u) != 0; });
      if (!down) return;
      press.push_back(msBetween(t0, *down));
      pause(held);
      const auto t1 = Clock::now();
      w_.pad->button(0, false);
      const auto up = seen(x_, [](const XClient::Pointer& p) { return (p.buttons & 1u) == 0; });
      if (!up) return;
      release.push_back(msBetween(t1, *up));
      pause(held);
    }
    const std::string n = " (" + std::to_string(release.size()) + " presses)";
    // Of 200 sorted releases this is the 198th, so two slower ones do not break the budget. Of the
    // 10 in short mode it is the slowest.
    const double p99 = percentile(release, 0.99);
    report("release_p50_ms", "controller button released -> X button up, p50" + n,
           percentile(release, 0.5), "ms");
    report("release_p99_ms", "controller button released -> X button up, p99", p99, "ms", "<= 2", p99 <= 2);
    const double pressP50 = percentile(press, 0.5);
    report("press_p50_ms", "controller button pressed -> X button down, p50", pressP50, "ms", "<= 0.35",
           pressP50 <= 0.35);
    report("press_p99_ms", "controller button pressed -> X button down, p99", percentile(press, 0.99),
           "ms");
  }

  // From setting the stick to a threshold to another X client seeing the
  // pointer move; rightOnly for a floor, which only knows the right.
  std::vector<double> stickLatencies(bool rightOnly) {
    x_.warp(512, 384);
    std::this_thread::sleep_for(20ms);
    std::vector<double> ms;
    std::uniform_int_distribution<int> between(5, 15);
    for (int i = 0; i < d_.deflections; ++i) {
      if (rightOnly && x_.pointer().x > 1000) x_.warp(512, 384);
      const int x0 = x_.pointer().x;
      const std::int16_t full = rightOnly || i % 2 == 0 ? std::int16_t{32767} : std::int16_t{-32768};  // right, then back left
      const auto t0 = Clock::now();
      w_.pad->axis(0, full);
      const auto moved = seen(x_, [x0](const XClient::Pointer& p) { return p.x != x0; });
      if (!moved) break;
      ms.push_back(msBetween(t0, *moved));
      pause(between);
      w_.pad->centre();
      pause(between);
    }
    return ms;
  }

  void stick() {
    const std::vector<double> ms = stickLatencies(false);
    if (ms.empty()) return;
    const double p50 = percentile(ms, 0.5);
    const double p99 = percentile(ms, 0.99);
    const std::string n = " (" + std::to_string(ms.size()) + " deflections)";
    report("stick_p50_ms", "stick deflected -> pointer moved (other X client), p50" + n, p50, "ms",
           "<= 0.35", p50 <= 0.35);
    report("stick_p99_ms", "stick deflected -> pointer moved, p99", p99, "ms", "<= 1.5", p99 <= 1.5);
    report("stick_max_ms", "stick deflected -> pointer moved, slowest", percentile(ms, 1.0), "ms");
  }

  // The stick held at a threshold with "One click" off: every tick moves the
  // pointer, as fast as the timer delay lets it.
  void held() {
    onWindow([this] { w_.form->controls().oneClick->setChecked(false); });
    x_.warp(100, 384);
    w_.pad->axis(0, 32767);  // right: the pointer runs to the edge and stays there
    const auto [from, to, direction, percent, wakeUpsPerSecond] = measureWhileHeld();
    w_.pad->centre();
    // The other phases rely on "One click" being on, the state that run() starts the window in.
    onWindow([this] { w_.form->controls().oneClick->setChecked(true); });
    const TickFigures dir = tickFigures(direction, from, to);
    // What is counted is ticks of the direction poll, not pointer positions, so the rate stays
    // meaningful after the pointer has reached the edge.
    report("held_moves_per_s", "stick held, \"One click\" off: moves a second over " + seconds(d_.hold),
           dir.perSecond, "1/s", ">= 900", dir.perSecond >= 900);
    report("held_gap_p99_ms", "  p99 gap between those moves", dir.p99GapMs, "ms", "<= 2", dir.p99GapMs <= 2);
    report("held_gap_max_ms", "  longest gap between them", dir.maxGapMs, "ms");
    report("cpu_held_pct", "  CPU meanwhile", percent, "%core", "<= 5", percent <= 5);
    report("wakeups_held_per_s", "  wake-ups a second meanwhile", wakeUpsPerSecond, "1/s");
    // The verdict compares the two rates without dividing. With no moves the ratio is shown as 0,
    // but it is within budget only if there were no wake-ups either.
    report("wakeups_per_held_move", "  wake-ups per move", dir.perSecond > 0 ? wakeUpsPerSecond / dir.perSecond : 0,
           "count", "<= 1", wakeUpsPerSecond <= dir.perSecond);
    std::this_thread::sleep_for(20ms);
  }

  // The window's own save and load buttons with a full list, the polls running,
  // and a repaint asked for every 16 ms: how long each takes and whether the
  // window kept repainting meanwhile.
  void keyList() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.vrn"));
    std::vector<double> saves, loads, saveGaps, loadGaps;
    std::vector<double> savePaints, loadPaints;
    for (int round = 0; round < d_.fileRounds; ++round) {
      onWindow([&] { w_.form->keyList().replaceAll(fullKeyList()); });
      // Saving comes first because the load reads the file that the save has just written.
      for (const bool saving : {true, false}) {
        double ms = 0, longestGap = 0, paints = 0;
        bool whole = true;
        fromWindowLoop([&] {
          app::MainWindow& form = *w_.form;
          // The list is emptied before loading, so the full count checked afterwards can only come
          // from the file.
          if (!saving) form.keyList().clear();
          w_.dialogs.fileNames.push_back(path);
          // Lives on the stack of this callback, so the repaint requests end with it and cannot
          // disturb the next measurement. Its timeouts are served only when the click handler lets
          // events through, which is exactly what the paint gaps show.
          QTimer repaint;
          QObject::connect(&repaint, &QTimer::timeout, &form, [&form] { form.update(); });
          repaint.start(16);
          w_.recorder->start();
          const auto t0 = Clock::now();
          (saving ? form.controls().saveKeyListButton : form.controls().loadKeyListButton)->click();
          const auto t1 = Clock::now();
          w_.recorder->stop();
          ms = msBetween(t0, t1);
          // Start and end count as marks too, so a click without any repaint shows its whole
          // length as the gap. Repaints at 20 and 50 ms in a 60 ms save give 20, 30 and 10, hence
          // 30 ms.
          std::vector<Clock::time_point> marks{t0};
          marks.insert(marks.end(), w_.recorder->paints.begin(), w_.recorder->paints.end());
          marks.push_back(t1);
          for (std::size_t i = 1; i < marks.size(); ++i)
            longestGap = std::max(longestGap, msBetween(marks[i - 1], marks[i]));
          paints = static_cast<double>(w_.recorder->paints.size());
          whole = form.keyList().count() == persistence::KeyListModel::kMaxEntries &&
                  w_.dialogs.messages.empty();
        });
        if (!whole) {
          std::fprintf(stderr, "the key list did not %s whole\n", saving ? "save" : "load");
          ++g_misses;
        }
        (saving ? saves : loads).push_back(ms);
        (saving ? saveGaps : loadGaps).push_back(longestGap);
        (saving ? savePaints : loadPaints).push_back(paints);
      }
      onWindow([&] { w_.form->keyList().clear(); });
    }
    const double save = percentile(saves, 0.5);
    const double load = percentile(loads, 0.5);
    report("save_ms", "save a key list of 32,767 entries (window's button)", save, "ms", "<= 1000",
           save <= 1000);
    report("save_paints", "  repaints of the window during the save", percentile(savePaints, 0.5), "count");
    report("save_paint_gap_ms", "  longest time without a repaint during the save",
           percentile(saveGaps, 0.5), "ms");
    report("load_ms", "load a key list of 32,767 entries (window's button)", load, "ms", "<= 1000",
           load <= 1000);
    report("load_paints", "  repaints of the window during the load", percentile(loadPaints, 0.5), "count");
    report("load_paint_gap_ms", "  longest time without a repaint during the load",
           percentile(loadGaps, 0.5), "ms");
  }

  // How long typeKeys takes to return for 300 characters, under the layout
  // named: the first call (which may lend keycodes) and the median of the rest.
  // The keys go to a window of the director's own.
  void typing() {
    // Without focus the typed keys would go to some other window, so the phase is given up before
    // it types anything.
    if (!x_.focusKeySink()) {
      std::fprintf(stderr, "the key sink got no focus\n");
      ++g_misses;
      return;
    }
    const std::string saved = currentLayouts();
    // 300 characters: a pangram (all 33 letters) five times, and a tail.
    std::string russian;
    const std::string pangram = "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    for (int i = 0; i < 5; ++i) russian += pangram;
    // The pangram has 58 characters with its closing blank: five times 58 is 290, and this tail of
    // 10 makes 300.
    russian += "Пора, да. ";
    std::string ascii;
    const std::string sentence = "The quick brown fox jumps over the lazy dog; 0123456789! ";
    while (ascii.size() < 300) ascii += sentence;
    // Cutting by bytes is right here because each ASCII character is one byte; the sentence has
    // 57, so six of them give 342 before the cut.
    ascii.resize(300);
    struct Case {
      const char* key;
      const char* figure;
      const char* layouts;
      const std::string& text;
      double budget;
    };
    const Case cases[] = {
        {"sendkeys_ru_under_ru", "typeKeys returns, 300 Russian characters, layout ru", "ru", russian, 40},
        {"sendkeys_ru_under_us", "typeKeys returns, 300 Russian characters, layout us", "us", russian, 150},
        {"sendkeys_ascii_under_us", "typeKeys returns, 300 ASCII characters, layout us", "us", ascii, 15},
    };
    for (const Case& c : cases) {
      if (!setLayouts(c.layouts)) {
        ++g_misses;
        continue;
      }
      std::vector<double> ms;
      bool typed = true;
      for (int i = 0; i < d_.typings; ++i) {
        onWindow([&] {
          const auto t0 = Clock::now();
          // The call stands first in the condition so that it is made on every round; the other
          // way round, one failure would skip all later calls while their times were still noted.
          typed = w_.input->typeKeys(c.text) && typed;
          ms.push_back(msBetween(t0, Clock::now()));
        });
        std::this_thread::sleep_for(30ms);
        // The characters land in the director's own window, and their events are cleared after
        // each call so that they do not pile up or pass for a later key.
        x_.drainKeys();
      }
      if (!typed) {
        std::fprintf(stderr, "%s: typeKeys failed\n", c.key);
        ++g_misses;
      }
      const double first = ms.front();
      // With 20 typings this holds 19 values, and their median is the tenth in order.
      const std::vector<double> rest(ms.begin() + 1, ms.end());
      const double median = percentile(rest, 0.5);
      const std::string budget = "<= " + std::to_string(static_cast<int>(c.budget));
      report(std::string(c.key) + "_first_ms", std::string(c.figure) + ", first call", first, "ms", budget,
             first <= c.budget);
      report(std::string(c.key) + "_ms", std::string(c.figure) + ", median of later calls", median, "ms",
             budget, median <= c.budget);
      report(std::string(c.key) + "_max_ms", std::string(c.figure) + ", slowest later call",
             percentile(rest, 1.0), "ms");
    }
    // One key: from the call on the window's thread to the KeyPress here.
    std::vector<double> one;
    for (int i = 0; i < d_.releases; ++i) {
      x_.drainKeys();
      Clock::time_point t0;
      onWindow([&] {
        // Taken on the window's thread, so the time of crossing from the director's thread is not
        // part of the figure.
        t0 = Clock::now();
        w_.input->typeKeys("a");
      });
      Clock::time_point at;
      if (!x_.waitForKeyPress(t0 + 2s, at)) {
        std::fprintf(stderr, "no KeyPress came for typeKeys(\"a\")\n");
        ++g_misses;
        break;
      }
      one.push_back(msBetween(t0, at));
    }
    if (!one.empty()) {
      report("sendkeys_one_p50_ms", "typeKeys(\"a\") -> KeyPress seen by another X client, p50", percentile(one, 0.5),
             "ms");
      report("sendkeys_one_p99_ms", "typeKeys(\"a\") -> KeyPress seen by another X client, p99",
             percentile(one, 0.99), "ms");
    }
    setLayouts(saved);
  }

  // A controller button whose code types the key-list entry "a": from setting
  // the button to the KeyPress that another X client receives.
  void keyTap() {
    if (!x_.focusKeySink()) {
      std::fprintf(stderr, "the key sink got no focus\n");
      ++g_misses;
      return;
    }
    const std::string saved = currentLayouts();
    setLayouts("us");
    onWindow([this] {
      // Button 3 has code 1 << 3, which is 8, and the entry must carry that same code for the
      // press to find it. The keyboard switch below is on for this phase only, and the list is
      // emptied after it.
      w_.form->keyList().replaceAll({persistence::KeyEntry{QStringLiteral("a"), 1 << kButton}});
      w_.form->controls().activateKeyboard->setChecked(true);
    });
    const std::vector<double> ms = keyLatencies();
    onWindow([this] {
      w_.form->controls().activateKeyboard->setChecked(false);
      w_.form->keyList().clear();
    });
    setLayouts(saved);
    if (ms.empty()) return;
    const std::string n = " (" + std::to_string(ms.size()) + " presses)";
    const double p50 = percentile(ms, 0.5);
    const double p99 = percentile(ms, 0.99);
    report("key_p50_ms", "controller button -> KeyPress seen by another X client, p50" + n, p50, "ms",
           "<= 0.4", p50 <= 0.4);
    report("key_p99_ms", "controller button -> KeyPress seen by another X client, p99", p99, "ms", "<= 2",
           p99 <= 2);
  }

  // 300 characters into an unfrozen xterm, 150 distinct ones that the us layout
  // lacks (lent keycodes, reused batch after batch), and 300 ASCII ones: the
  // longest time the window's thread was away at a time (a 1 ms timer on it
  // notes every turn of its event loop) and the time from the call until the
  // last byte arrived.
  void lentTyping() {
    const std::string saved = currentLayouts();
    if (!setLayouts("us")) {
      ++g_misses;
      return;
    }
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/typed";
    const std::string ready = dir.path().toStdString() + "/ready";
    // The process id in the title keeps the search from finding the terminal of another run.
    const std::string title = "vornic-bench-xterm-" + std::to_string(getpid());
    // Raw mode passes every byte on at once and unchanged. The ready file appears only after that
    // mode is set, and dd then writes byte by byte, so the size of the output file tells how many
    // bytes have arrived.
    const std::string script = "stty raw -echo; : > '" + ready + "'; exec dd bs=1 of='" + file + "' 2>/dev/null";
    // env sets the locale and then replaces itself with xterm, so the process id that the spawn
    // returns is the terminal's own and can be stopped below.
    std::vector<std::string> argStrings = {"env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-T", title, "-e", "sh", "-c", script};
    std::vector<char*> args;
    for (auto& a : argStrings) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t xterm = -1;
    if (posix_spawnp(&xterm, "env", nullptr, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "xterm cannot be started\n");
      ++g_misses;
      return;
    }
    const auto fileSize = [&] {
      struct stat st {};
      return stat(file.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : std::size_t{0};
    };
    // Tests the condition before the clock, so one that already holds succeeds even with no time
    // left. The 1 ms steps mean that an arrival can be noted about that much late.
    const auto waitFor = [](const std::function<bool()>& cond, std::chrono::milliseconds limit) {
      const auto until = Clock::now() + limit;
      while (!cond()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
      }
      return true;
    };
    unsigned long window = 0;
    if (waitFor([&] { return access(ready.c_str(), F_OK) == 0; }, 10s)) {
      // The search waits until such a window exists and prints its id in decimal; only the first
      // line is read. If nothing usable is printed, window stays 0, which stands for not found.
      if (FILE* search = popen(("xdotool search --sync --name '" + title + "'").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, search)) window = std::strtoul(line, nullptr, 10);
        pclose(search);
      }
    }
    if (window == 0) {
      std::fprintf(stderr, "the xterm window was not found\n");
      ++g_misses;
    } else {
      x_.focus(window);
      std::string lent;
      for (char32_t c = U'а'; c <= U'я'; ++c) lent += utf8(c);  // 32
      for (char32_t c = U'А'; c <= U'Я'; ++c) lent += utf8(c);  // 32
      for (char32_t c = U'α'; c <= U'ω'; ++c) lent += utf8(c);  // 25
      for (char32_t c = U'Α'; c <= U'Ω'; ++c) if (c != 0x3A2) lent += utf8(c);  // 24
      for (char32_t c = U'א'; c <= U'ת'; ++c) lent += utf8(c);  // 27
      for (char32_t c = U'ა'; c < U'ა' + 10; ++c) lent += utf8(c);  // 10: 150 in all
      // The same 150 characters twice make the 300, so each lent character is needed again only
      // after the 149 others.
      const std::string lentText = lent + lent;
      std::string ascii;
      const std::string sentence = "The quick brown fox jumps over the lazy dog; 0123456789! ";
      while (ascii.size() < 300) ascii += sentence;
      ascii.resize(300);
      struct Case {
        const char* key;
        const char* figure;
        const std::string& text;
      };
      const Case cases[] = {{"lent150", "300 characters, 150 distinct lent ones, into xterm", lentText},
                            {"ascii", "300 ASCII characters into xterm", ascii}};
      const int rounds = o_.shortMode ? 1 : 5;
      for (const Case& c : cases) {
        std::vector<double> arrival;
        std::vector<double> blocked;
        for (int round = 0; round < rounds; ++round) {
          // dd keeps appending to the one file over all rounds and both texts, so each round waits
          // for growth from this size and not for a fixed total.
          const std::size_t before = fileSize();
          std::atomic<long long> worstGapUs{0};
          QTimer* beat = nullptr;
          auto last = std::make_shared<Clock::time_point>();
          onWindow([&] {
            // A QTimer belongs to the thread that creates it, so it is made, started, stopped and
            // deleted in calls on the window's thread.
            beat = new QTimer;
            beat->setTimerType(Qt::PreciseTimer);
            beat->setInterval(1);
            QObject::connect(beat, &QTimer::timeout, [&worstGapUs, last] {
              const auto now = Clock::now();
              // The time between two turns of the event loop, the timer's own interval included: a
              // thread that is never held up still shows about 1 ms. Only the longest gap of the
              // round is kept.
              const long long gap = std::chrono::duration_cast<std::chrono::microseconds>(now - *last).count();
              if (gap > worstGapUs) worstGapUs = gap;
              *last = now;
            });
          });
          Clock::time_point t0;
          onWindow([&] {
            *last = Clock::now();
            // Started before typeKeys() in the same call, so turns of the loop that happen inside
            // the typing are seen too.
            beat->start();
            t0 = Clock::now();
            if (!w_.input->typeKeys(c.text)) std::fprintf(stderr, "%s: typeKeys failed\n", c.key);
          });
          // Counts bytes, not characters: of the 150 lent ones, 140 take two bytes and 10 take
          // three, which makes 310, so the 300 characters are complete after 620 bytes.
          const bool arrived = waitFor([&] { return fileSize() >= before + c.text.size(); }, 60s);
          const auto at = Clock::now();
          onWindow([&] {
            // A stretch that is still running counts too.
            const long long gap = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *last).count();
            if (gap > worstGapUs) worstGapUs = gap;
            beat->stop();
            // Deleted before the round ends on every path, since its callback holds a reference to
            // this round's worstGapUs.
            delete beat;
          });
          if (!arrived) {
            std::fprintf(stderr, "%s: not every byte arrived\n", c.key);
            ++g_misses;
            break;
          }
          arrival.push_back(msBetween(t0, at));
          blocked.push_back(static_cast<double>(worstGapUs.load()) / 1000.0);
        }
        if (arrival.empty()) continue;
        report(std::string(c.key) + "_arrival_ms", std::string(c.figure) + ": until the last byte, median",
               percentile(arrival, 0.5), "ms");
        report(std::string(c.key) + "_blocked_ms",
               std::string(c.figure) + ": window's thread away at a time, worst", percentile(blocked, 1.0), "ms",
               "<= 5", percentile(blocked, 1.0) <= 5);
      }
    }
    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    setLayouts(saved);
  }

  // Handles two- and three-byte characters only, so c must lie from 0x80 to 0xFFFF; ASCII has no
  // branch. U+0430 becomes D0 B0, and U+10D0 becomes E1 83 90.
  static std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  }

  static constexpr int kButton = 3;  // code 8: no mouse button or step change has it

  // From pressing the controller's button kButton to the KeyPress that a window
  // of the director's own receives.
  std::vector<double> keyLatencies() {
    std::vector<double> ms;
    std::uniform_int_distribution<int> held(5, 25);
    for (int i = 0; i < d_.releases; ++i) {
      // Clears leftovers first, so that the KeyPress awaited below can only be an answer to this
      // press.
      x_.drainKeys();
      const auto t0 = Clock::now();
      w_.pad->button(kButton, true);
      Clock::time_point at;
      if (!x_.waitForKeyPress(t0 + 2s, at)) {
        std::fprintf(stderr, "no KeyPress came for the controller button\n");
        ++g_misses;
        // The button is let go even when no key came, so the next phase does not begin with it
        // held.
        w_.pad->button(kButton, false);
        break;
      }
      ms.push_back(msBetween(t0, at));
      pause(held);
      w_.pad->button(kButton, false);
      pause(held);
    }
    return ms;
  }

  // A worn stick at rest: both axes off the centre by up to 200 either way,
  // a new report every 4 ms, for d_.hold.
  void playNoise() {
    std::uniform_int_distribution<int> offset(-200, 200);
    auto next = Clock::now();
    const auto end = next + d_.hold;
    while (next < end) {
      w_.pad->stick(static_cast<std::int16_t>(offset(random_)), static_cast<std::int16_t>(offset(random_)));
      next += 4ms;
      std::this_thread::sleep_until(next);
    }
    w_.pad->centre();
  }

  void noise() {
    std::this_thread::sleep_for(50ms);
    // Made on the thread that plays the noise, so the cost of producing it is left out and the
    // figure is that of the window's side.
    CpuWindow cpu;
    WakeUpWindow wakeUps;
    playNoise();
    const double percent = cpu.percentOfOneCore();
    const double perSecond = wakeUps.perSecond();
    report("cpu_noise_pct", "CPU, a worn stick (+-200 noise at 250 Hz) over " + seconds(d_.hold), percent,
           "%core");
    report("wakeups_noise_per_s", "  wake-ups a second meanwhile", perSecond, "1/s");
  }

  // The selected controller pulled out: once the window has caught up, what
  // it costs at rest.
  void away() {
    w_.pad->unplug();
    std::this_thread::sleep_for(1500ms);  // the polls look on their clock for a second after a node goes
    CpuWindow cpu;
    WakeUpWindow wakeUps;
    std::this_thread::sleep_for(d_.rest);
    const double percent = cpu.percentOfOneCore();
    const double perSecond = wakeUps.perSecond();
    report("cpu_away_pct", "CPU, both polls on, the selected controller away", percent, "%core", "<= 0.1",
           percent <= 0.1);
    report("wakeups_away_per_s", "  wake-ups a second meanwhile", perSecond, "1/s");
  }

  // The same figures for each floor, with the window's polls switched off.
  void floors() {
    // The window and a floor would otherwise both answer the same pad, and the pointer could not
    // tell whose move was seen.
    onWindow([this] {
      if (w_.form->buttonPollSchedule().switchedOn()) w_.form->controls().activateVornic->click();
    });
    // Focus is needed for the key figures alone; without it the floors are still measured for
    // everything else.
    const bool sink = x_.focusKeySink();
    for (const char* mode : {"event", "sdl", "clock"}) {
      Floor floor(o_.floorProgram, mode, w_.node);
      const std::string key = std::string("floor_") + mode;
      const std::string name = std::string(mode) == "event" ? "event floor"
                               : std::string(mode) == "sdl" ? "SDL 1 ms floor"
                                                            : "1 ms clock floor";
      if (!floor.ready()) {
        std::fprintf(stderr, "the %s did not start\n", name.c_str());
        ++g_misses;
        continue;
      }
      report(key + "_rss_mib", name + ": resident memory", residentMiBOf(floor.pid()), "MiB");
      // Brackets an activity with two samples of the floor. If either is missing the activity has
      // still been played, but there is no figure, only a miss.
      const auto over = [&](const std::function<void()>& play) -> std::optional<std::pair<Floor::Sample, Floor::Sample>> {
        const auto a = floor.sample();
        play();
        const auto b = floor.sample();
        if (!a || !b) {
          ++g_misses;
          return std::nullopt;
        }
        return std::make_pair(*a, *b);
      };
      const auto cpuOf = [](const Floor::Sample& a, const Floor::Sample& b) {
        // The time base is this side's clock at the two requests: 0.02 CPU seconds more between
        // samples 10 s apart give 0.2 percent.
        return 100.0 * (b.cpuSeconds - a.cpuSeconds) / std::chrono::duration<double>(b.at - a.at).count();
      };
      // Less the one wake-up that answering the second sample took.
      const auto wakeUpsBetween = [](const Floor::Sample& a, const Floor::Sample& b) {
        return std::max(0.0, double(b.wakeUps - a.wakeUps) - 1);
      };
      const auto perSecond = [](double count, const Floor::Sample& a, const Floor::Sample& b) {
        return count / std::chrono::duration<double>(b.at - a.at).count();
      };
      if (const auto rest = over([&] { std::this_thread::sleep_for(d_.rest); })) {
        report(key + "_cpu_rest_pct", name + ": CPU at rest", cpuOf(rest->first, rest->second), "%core");
        report(key + "_wakeups_rest_per_s", name + ":   wake-ups a second",
               perSecond(wakeUpsBetween(rest->first, rest->second), rest->first, rest->second), "1/s");
      }
      const std::vector<double> stick = stickLatencies(true);
      report(key + "_stick_p50_ms", name + ": stick -> pointer moved, p50", percentile(stick, 0.5), "ms");
      report(key + "_stick_p99_ms", name + ": stick -> pointer moved, p99", percentile(stick, 0.99), "ms");
      if (sink) {
        const std::vector<double> keys = keyLatencies();
        report(key + "_key_p50_ms", name + ": button -> KeyPress, p50", percentile(keys, 0.5), "ms");
        report(key + "_key_p99_ms", name + ": button -> KeyPress, p99", percentile(keys, 0.99), "ms");
      }
      if (const auto noisy = over([&] { playNoise(); })) {
        report(key + "_cpu_noise_pct", name + ": CPU, a worn stick", cpuOf(noisy->first, noisy->second), "%core");
      }
      x_.warp(100, 384);
      w_.pad->axis(0, 32767);
      std::this_thread::sleep_for(50ms);
      const auto heldStick = over([&] { std::this_thread::sleep_for(d_.hold); });
      w_.pad->centre();
      if (heldStick) {
        const auto& [a, b] = *heldStick;
        // Taken from the floor's own count of moves, so it goes on counting when the pointer
        // stands at the edge, as the tick count does for the window in held().
        const double moves = perSecond(double(b.moves - a.moves), a, b);
        const double wakes = perSecond(wakeUpsBetween(a, b), a, b);
        report(key + "_held_moves_per_s", name + ": stick held, moves a second", moves, "1/s");
        report(key + "_cpu_held_pct", name + ":   CPU meanwhile", cpuOf(a, b), "%core");
        report(key + "_wakeups_per_move", name + ":   wake-ups per move", moves > 0 ? wakes / moves : 0, "count");
      }
    }
    // Switched on again because the phase that may follow measures both polls at work without
    // their controller.
    onWindow([this] {
      if (!w_.form->buttonPollSchedule().switchedOn()) w_.form->controls().activateVornic->click();
    });
  }

  // Reads the layout line of setxkbmap's answer, so "layout:     us,ru" gives "us,ru". The width
  // 199 leaves room for the closing zero in value. If the command is missing or prints no such
  // line, "us" is assumed.
  static std::string currentLayouts() {
    std::string layouts = "us";
    if (FILE* query = popen("setxkbmap -query 2>/dev/null", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, query)) {
        char value[200];
        if (std::sscanf(line, "layout: %199s", value) == 1) layouts = value;
      }
      pclose(query);
    }
    return layouts;
  }

  bool setLayouts(const std::string& layouts) {
    const std::string command = "setxkbmap -layout '" + layouts + "' -variant '' -option ''";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "%s failed\n", command.c_str());
      return false;
    }
    x_.drainKeys();  // a round trip: the injector has been told of the new map by now
    return true;
  }

  // "%g" drops needless zeros in the labels: 10000 ms becomes "10 s" and 500 ms "0.5 s".
  static std::string seconds(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
  }

  Window& w_;
  const Options& o_;
  const Durations& d_;
  XClient x_;
  // The fixed seed gives the same pauses and the same stick noise in every run of the same phases,
  // which keeps runs comparable.
  std::mt19937 random_{12345};
};

bool waitExposed(QWidget& widget);

// A window at rest with both polls on and no controller to read: what it costs,
// measured from the window's own thread while it waits for events.
void measureRestOf(app::MainWindow& form, const Durations& d, const char* what, const char* cpuId,
                   const char* wakeUpsId) {
  form.onLoad();
  form.move(600, 250);
  form.show();
  if (!waitExposed(form)) {
    ++g_misses;
    return;
  }
  form.controls().activateVornic->click();
  const auto spin = [](std::chrono::milliseconds length) {
    QEventLoop loop;
    QTimer::singleShot(length, &loop, &QEventLoop::quit);
    loop.exec();
  };
  spin(d.warmUp);
  CpuWindow cpu(/*withoutThisThread=*/false);  // the window's thread measures itself
  WakeUpWindow wakeUps{-1};
  spin(d.rest);
  const double percent = cpu.percentOfOneCore();
  report(cpuId, what, percent, "%core", "<= 0.1", percent <= 0.1);
  // The timer that ends the window is the harness's: its one wake-up is not the program's.
  report(wakeUpsId, "  wake-ups a second meanwhile", wakeUps.perSecond(/*ownWakeUps=*/1), "1/s");
  form.controls().activateVornic->click();
  form.close();
}

// A window that starts with no controller at all, its folder of nodes empty.
void restWithoutController(const Durations& d, const std::string& deviceFolder) {
  Window w(true, deviceFolder, /*withPad=*/false);
  w.form = std::make_unique<app::MainWindow>(
      app::MainWindowServices{*w.service, *w.input, w.dialogs, w.settings});
  measureRestOf(*w.form, d, "CPU, both polls on, no controller at all", "cpu_none_pct", "wakeups_none_per_s");
  w.form.reset();
}

// No folder of event nodes at all (a container, a sandbox, a machine with no
// input device): the service made as the program makes it, VORNIC_INPUT_DIR
// naming a folder that is not there.
void restWithoutInputFolder(const Durations& d, const std::string& missingFolder) {
  const char* before = std::getenv("VORNIC_INPUT_DIR");
  const std::string kept = before ? before : "";
  setenv("VORNIC_INPUT_DIR", missingFolder.c_str(), 1);
  const std::unique_ptr<platform::JoystickService> joystick = platform::makeJoystickService();
  if (before) {
    setenv("VORNIC_INPUT_DIR", kept.c_str(), 1);
  } else {
    unsetenv("VORNIC_INPUT_DIR");
  }
  const std::unique_ptr<platform::InputInjector> input =
      platform::makeInputInjector(QGuiApplication::platformName().toStdString());
  ScriptedDialogs dialogs;
  MemorySettings settings;
  auto form = std::make_unique<app::MainWindow>(app::MainWindowServices{*joystick, *input, dialogs, settings});
  measureRestOf(*form, d, "CPU, both polls on, no /dev/input folder at all", "cpu_nofolder_pct",
                "wakeups_nofolder_per_s");
}

bool waitExposed(QWidget& widget) {
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    // The exposure arrives as an event, so events have to be handled while waiting; plain sleeping
    // would always run into the 5 s deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The handle is null until the widget has a native window, hence the first test.
    if (widget.windowHandle() && widget.windowHandle()->isExposed()) return true;
  }
  return false;
}

void usage() {
  std::printf(
      "usage: vornic_bench_e2e [--short] [--tsv FILE] [--only PHASE,...] [--program PATH] [--without-node]\n"
      "  --short        every figure for a fraction of a second (also: any --benchmark_min_time=...)\n"
      "  --tsv FILE     append 'key<TAB>value<TAB>unit' lines to FILE\n"
      "  --only         phases: startup memory rest hold release stick held keylist typing\n"
      "                 keytap lent noise floors away none nofolder (default: all)\n"
      "  --floor        the floor program (vornic_floor) measured beside the window\n"
      "  --program      the vornic binary whose start-up is timed\n"
      "  --without-node the controller has no device node: the polls tick on their timers\n"
      "  --pointer-options every pointer option on in the window under test\n"
      "Uses the X server in DISPLAY, or starts an Xvfb of its own when none is set.\n");
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      if (a == name && i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    if (a == "--short" || a.rfind("--benchmark_min_time", 0) == 0) {
      o.shortMode = true;
    } else if (a == "--without-node") {
      o.withNode = false;
    } else if (a == "--pointer-options") {
      o.pointerOptions = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      std::exit(0);
    } else if (auto tsv = value("--tsv")) {
      o.tsvPath = *tsv;
    } else if (auto floor = value("--floor")) {
      o.floorProgram = *floor;
    } else if (auto program = value("--program")) {
      o.program = *program;
    } else if (auto only = value("--only")) {
      o.phases.clear();
      std::istringstream list(*only);
      std::string phase;
      while (std::getline(list, phase, ',')) {
        if (!kPhases.count(phase)) {
          std::fprintf(stderr, "unknown phase: %s\n", phase.c_str());
          return std::nullopt;
        }
        o.phases.insert(phase);
      }
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
      usage();
      return std::nullopt;
    }
  }
  return o;
}

int run(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return 2;
  const Durations d = durationsFor(options->shortMode);

  initXThreads();  // the director and the window each use X from their own thread
  // With no display named, one of our own; Xvfb picks its free number itself.
  std::optional<vornic::testing::OwnXServer> ownServer;
  if (!std::getenv("DISPLAY")) {
    ownServer.emplace(std::vector<std::string>{"-noreset"}, "1024x768x24");
    if (ownServer->name().empty()) {
      std::fprintf(stderr, "no DISPLAY set and no Xvfb could be started\n");
      return 1;
    }
    setenv("DISPLAY", ownServer->name().c_str(), 1);
    std::printf("started Xvfb on %s\n", ownServer->name().c_str());
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);  // XTest needs the X11 platform
  QTemporaryDir config;
  setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);

  if (options->phases.count("startup")) measureStartUp(*options, d);

  const bool needWindow = std::any_of(options->phases.begin(), options->phases.end(),
                                      [](const std::string& p) { return p != "startup"; });
  if (needWindow) {
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QTemporaryDir devices;  // stands for /dev/input
    const std::string deviceFolder = devices.path().toStdString() + "/";
    // Before the main window: a nested event loop cannot run once exec() has ended.
    if (options->phases.count("none")) restWithoutController(d, deviceFolder);
    if (options->phases.count("nofolder")) restWithoutInputFolder(d, devices.path().toStdString() + "/input");
    auto w = std::make_unique<Window>(options->withNode, deviceFolder);
    if (!w->virtualPad->ok()) {
      std::fprintf(stderr, "no stand-in controller: %s\n", testing::padFailure());
      return 1;
    }
    if (!w->input->available()) {
      std::fprintf(stderr, "%s\n", qPrintable(app::failureText(w->input->whyUnavailable())));
      return 1;
    }
    w->form = std::make_unique<app::MainWindow>(
        app::MainWindowServices{*w->service, *w->input, w->dialogs, w->settings});
    app::MainWindow& form = *w->form;
    form.onLoad();
    if (form.controls().deviceList->itemText(0) != QStringLiteral("0 Vornic Bench Pad")) {
      std::fprintf(stderr, "the window does not list the virtual controller first\n");
      return 1;
    }
    form.move(600, 250);
    form.show();
    if (!waitExposed(form)) {
      std::fprintf(stderr, "the window was not exposed\n");
      return 1;
    }
    // Calibrated thresholds (every direction compared), pointer motion on, one click on.
    form.controls().leftThreshold->setText(QStringLiteral("0"));
    form.controls().rightThreshold->setText(QStringLiteral("65535"));
    form.controls().upThreshold->setText(QStringLiteral("0"));
    form.controls().downThreshold->setText(QStringLiteral("65535"));
    form.controls().activateMouse->setChecked(true);
    if (options->pointerOptions) switchOnEveryPointerOption(form);
    w->recorder = std::make_unique<Recorder>(form);

    Director director(*w, *options, d);
    std::thread user([&] {
      director.run();
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    user.join();
    form.close();
    w->recorder.reset();
    w->form.reset();
    w->input->releaseAll();
    w.reset();
  }

  printTable(*options);
  if (g_misses > 0) {
    std::fprintf(stderr, "%d awaited events never came\n", g_misses);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vornic::bench

int main(int argc, char** argv) { return vornic::bench::run(argc, argv); }
