#pragma once
// Real clients to type into on the test's display, and the display's keyboard as
// a test sets it: xterm in raw mode writing every byte to a file, a GTK entry
// (zenity), and setxkbmap's layouts put back as they were afterwards.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/input/input.h"
#include "platform/input/xtest/input_xtest.h"
#include "support/failure_words.h"

// Xlib after Qt: its macros (None, KeyPress, Bool, ...) break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace vornic::platform::desktop {

using namespace std::chrono_literals;

// Runs a program to its end with its output in `output`; its exit status, or -1
// when it cannot be started.
inline int run(const std::vector<std::string>& argv, std::string* output = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char outPath[] = "/tmp/vornic-run-XXXXXX";
  const int outFd = mkstemp(outPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned == 0) waitpid(pid, &status, 0);
  close(outFd);
  if (output) {
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  unlink(outPath);
  if (spawned != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool onPath(const char* tool) {
  return run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

template <class Cond>
bool waitUntil(Cond cond, std::chrono::milliseconds limit = 3000ms) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > limit.count()) return cond();
    QTest::qWait(5);
  }
  return true;
}

// The keyboard of the display as a test wants it, and back as it was after.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {
    std::string query;
    if (run({"setxkbmap", "-query"}, &query) != 0) return;
    std::istringstream lines(query);
    std::string line;
    while (std::getline(lines, line)) {
      const auto field = [&](const char* name) {
        const std::string prefix = std::string(name) + ":";
        if (line.rfind(prefix, 0) != 0) return std::string();
        const auto start = line.find_first_not_of(' ', prefix.size());
        return start == std::string::npos ? std::string() : line.substr(start);
      };
      if (auto v = field("layout"); !v.empty()) layout_ = v;
      if (auto v = field("variant"); !v.empty()) variant_ = v;
      if (auto v = field("options"); !v.empty()) options_ = v;
    }
    queried_ = true;
  }
  ~Keyboard() {
    if (!display_) return;
    lock(0, 0);
    if (queried_) {
      std::vector<std::string> argv = {"setxkbmap", "-layout", layout_, "-variant", variant_, "-option", ""};
      if (!options_.empty()) argv.insert(argv.end(), {"-option", options_});
      run(argv);
    }
    XCloseDisplay(display_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool ready() const { return display_ && queried_; }

  bool setLayouts(const std::string& layouts, const std::string& option = "") {
    std::vector<std::string> argv = {"setxkbmap", "-layout", layouts, "-variant", "", "-option", ""};
    if (!option.empty()) argv.insert(argv.end(), {"-option", option});
    const bool done = run(argv) == 0;
    XSync(display_, False);  // every client has been sent the new keyboard by now
    return done;
  }

  // Locks the group and exactly the given modifiers, as a user's keys would.
  void lock(int group, unsigned mods) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XkbLockModifiers(display_, XkbUseCoreKbd, 0xFF, mods);
    XSync(display_, False);
  }

  unsigned numLockMask() { return XkbKeysymToModifiers(display_, XK_Num_Lock); }

  struct State {
    int group = 0;
    unsigned lockedMods = 0;
  };
  State state() {
    XkbStateRec s{};
    XkbGetState(display_, XkbUseCoreKbd, &s);
    return {s.locked_group, s.locked_mods};
  }

  void focus(unsigned long window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  bool queried_ = false;
  std::string layout_ = "us";
  std::string variant_;
  std::string options_;
};

// xterm with its terminal in raw mode, copying every byte it is typed to a file.
class XtermTarget {
 public:
  // besideInput: a command the terminal's shell runs in the background, its
  // output on the terminal (a build log that never ends, say).
  explicit XtermTarget(const std::string& besideInput = {}) {
    char dir[] = "/tmp/vornic-xterm-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    output_ = dir_ + "/typed";
    const std::string ready = dir_ + "/ready";
    // Several terminals at once are told apart by their titles.
    static int started = 0;
    title_ = "vornic-typing-target-" + std::to_string(getpid()) + "-" + std::to_string(++started);
    const std::string beside = besideInput.empty() ? std::string() : "(" + besideInput + ") & ";
    const std::string script =
        "stty raw -echo; " + beside + ": > '" + ready + "'; exec dd bs=1 of='" + output_ + "' 2>/dev/null";
    std::vector<std::string> argv = {"xterm", "-u8", "-T", title_, "-geometry", "80x10+0+0", "-e", "sh", "-c", script};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = {"LC_ALL=C.UTF-8"};
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("LC_", 0) != 0 && std::string(*e).rfind("LANG", 0) != 0) envStrings.push_back(*e);
    }
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawnp(&pid_, "xterm", nullptr, nullptr, args.data(), env.data()) != 0) {
      pid_ = -1;
      return;
    }
    if (!waitUntil([&] { return access(ready.c_str(), F_OK) == 0 && access(output_.c_str(), F_OK) == 0; }, 10000ms)) {
      return;
    }
    std::string found;
    if (run({"xdotool", "search", "--sync", "--name", title_}, &found) != 0) return;
    window_ = std::strtoul(found.c_str(), nullptr, 10);
  }
  ~XtermTarget() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) run({"rm", "-rf", dir_});
  }
  XtermTarget(const XtermTarget&) = delete;
  XtermTarget& operator=(const XtermTarget&) = delete;

  bool ready() const { return window_ != 0; }
  unsigned long window() const { return window_; }
  pid_t pid() const { return pid_; }

  std::string bytes() const {
    std::ifstream in(output_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // What arrived since the last call, up to and including the first CR after
  // it (typed as the end mark), without the CR.
  std::string takeUpToMark(std::chrono::milliseconds limit = 3000ms) {
    std::string all;
    waitUntil(
        [&] {
          all = bytes();
          return all.find('\r', consumed_) != std::string::npos;
        },
        limit);
    const auto mark = all.find('\r', consumed_);
    const auto end = mark == std::string::npos ? all.size() : mark;
    std::string part = all.substr(consumed_, end - consumed_);
    consumed_ = mark == std::string::npos ? all.size() : mark + 1;
    return part;
  }

 private:
  std::string dir_;
  std::string output_;
  std::string title_;
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  std::size_t consumed_ = 0;
};

// A GTK entry: zenity --entry prints its text when Enter is pressed and ends.
class GtkEntry {
 public:
  GtkEntry() {
    char dir[] = "/tmp/vornic-zenity-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    output_ = dir_ + "/text";
    const std::string title = "vornic-gtk-target-" + std::to_string(getpid());
    std::vector<std::string> argv = {"zenity", "--entry", "--title=" + title, "--text=typed"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = {"GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "LC_ALL=C.UTF-8"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG", 0) != 0 && entry.rfind("GDK_BACKEND=", 0) != 0) {
        envStrings.push_back(entry);
      }
    }
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "zenity", &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;
    std::string found;
    if (run({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, &found) != 0) return;
    window_ = std::strtoul(found.c_str(), nullptr, 10);
  }
  ~GtkEntry() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) run({"rm", "-rf", dir_});
  }
  GtkEntry(const GtkEntry&) = delete;
  GtkEntry& operator=(const GtkEntry&) = delete;

  bool ready() const { return window_ != 0; }
  unsigned long window() const { return window_; }

  // The text once zenity has ended; nullopt if it has not within the limit.
  std::optional<std::string> text() {
    if (!waitUntil([&] { return ended_ = waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10000ms)) return std::nullopt;
    std::ifstream in(output_, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    std::string printed = out.str();
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
  }

 private:
  std::string dir_;
  std::string output_;
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  bool ended_ = false;
};

// The plain keysym of a keycode, as another client reads it.
inline KeySym plainKeysymOf(Display* display, KeyCode keycode) {
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(display, keycode, 1, &per);
  const KeySym plain = syms && per > 0 ? syms[0] : NoSymbol;
  XFree(syms);
  return plain;
}

// The us layout with no lock on, and an injector that has read it.
class TypingOnUsLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"setxkbmap", "xterm", "xdotool"}) {
      ASSERT_TRUE(onPath(tool)) << tool << " is missing; scripts/deps.sh test installs it";
    }
    ASSERT_TRUE(keyboard.ready());
    ASSERT_TRUE(keyboard.setLayouts("us"));
    keyboard.lock(0, 0);
    auto made = makeXTestInjector();
    ASSERT_TRUE(made) << vornic::testing::said(made.failure());
    injector = std::move(*made);
  }

  Keyboard keyboard;
  std::unique_ptr<InputInjector> injector;
};

}  // namespace vornic::platform::desktop
