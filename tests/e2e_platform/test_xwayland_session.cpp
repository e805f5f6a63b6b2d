// The notice that only X11 windows receive what Vornic sends, under a real
// Wayland compositor: weston with XWayland, running as a window on the test's
// display. Debian 12's XWayland has no XWAYLAND extension; its input devices
// still tell it apart.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
#include "xtest_desktop.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace vornic::platform {
namespace {

using vornic::testing::said;

using namespace std::chrono_literals;

template <class Cond>
bool waitUntil(Cond cond, std::chrono::milliseconds limit) {
  return QTest::qWaitFor(cond, static_cast<int>(limit.count()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// weston on the test's display, with XWayland on a display of its own.
class Weston {
 public:
  Weston() {
    char dir[] = "/tmp/vornic-weston-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    log_ = dir_ + "/weston.log";
    const std::string socket = "vornic-test-" + std::to_string(getpid());
    std::vector<std::string> argv = {"weston", "--backend=x11-backend.so", "--xwayland", "--socket=" + socket,
                                     "--width=640", "--height=480", "--idle-time=0", "--log=" + log_};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Its sockets go to a runtime folder of its own, never the user's.
    std::vector<std::string> envStrings = {"XDG_RUNTIME_DIR=" + dir_};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) envStrings.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "weston", &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;
    // weston names XWayland's display once it listens there; XWayland itself
    // starts with the first client.
    const std::string mark = "xserver listening on display ";
    waitUntil(
        [&] {
          const std::string text = readFile(log_);
          const auto at = text.find(mark);
          if (at == std::string::npos) return exited();
          const auto end = text.find_first_of("\r\n", at);
          if (end == std::string::npos) return false;
          xDisplay_ = text.substr(at + mark.size(), end - at - mark.size());
          return true;
        },
        15000ms);
  }
  ~Weston() {
    if (pid_ > 0 && !exited()) {
      kill(pid_, SIGTERM);
      if (!waitUntil([&] { return exited(); }, 5000ms)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    std::error_code ignored;  // a folder left in /tmp is no failure of the test
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // ":N", or empty when weston did not get XWayland going.
  const std::string& xDisplay() const { return xDisplay_; }
  std::string log() const { return readFile(log_); }

 private:
  bool exited() {
    if (reaped_) return true;
    reaped_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
    return reaped_;
  }

  std::string dir_;
  std::string log_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string xDisplay_;
};

// Makes the injector on another display, and puts DISPLAY back after.
OrFailure<std::unique_ptr<InputInjector>> injectorOn(const std::string& display) {
  const char* before = std::getenv("DISPLAY");
  const std::string saved = before ? before : "";
  setenv("DISPLAY", display.c_str(), 1);
  auto injector = makeXTestInjector();
  setenv("DISPLAY", saved.c_str(), 1);
  return injector;
}

TEST(XwaylandSession, TheNoticeIsShownUnderXwaylandAndNotOnAPlainXServer) {
  // Installed by scripts/deps.sh: missing, the test is broken, not skipped.
  ASSERT_EQ(std::system("command -v weston >/dev/null && command -v Xwayland >/dev/null"), 0)
      << "weston or Xwayland is missing; scripts/deps.sh test installs them";

  auto made = makeXTestInjector();
  ASSERT_TRUE(made) << said(made.failure());
  auto plain = std::move(*made);
  EXPECT_TRUE(plain->sessionNotice().empty()) << "the test's own X server is not XWayland: " << said(plain->sessionNotice());
  plain.reset();

  Weston weston;
  if (weston.xDisplay().empty()) {
    GTEST_SKIP() << "weston did not start with XWayland on this machine; its log:\n" << weston.log();
  }
  auto madeUnderWayland = injectorOn(weston.xDisplay());
  ASSERT_TRUE(madeUnderWayland) << "XWayland on " << weston.xDisplay() << ": "
                                << said(madeUnderWayland.failure());
  const auto underWayland = std::move(*madeUnderWayland);
  EXPECT_NE(said(underWayland->sessionNotice()).find("XWayland"), std::string::npos)
      << "XWayland on " << weston.xDisplay() << " gave the notice \"" << said(underWayland->sessionNotice()) << '"';
}


// Debian 12's XWayland refuses the one-request write of several keycodes
// (BadValue) while it takes the core request for each: characters the layout
// lacks are lent all the same, and the keycodes hold them on the server.
TEST(XwaylandSession, CharactersTheLayoutLacksAreLentWhereTheBatchWriteIsRefused) {
  ASSERT_EQ(std::system("command -v weston >/dev/null && command -v Xwayland >/dev/null"), 0)
      << "weston or Xwayland is missing; scripts/deps.sh test installs them";
  Weston weston;
  if (weston.xDisplay().empty()) {
    GTEST_SKIP() << "weston did not start with XWayland on this machine; its log:\n" << weston.log();
  }
  // An X11 window of the session: weston gives a new window the focus.
  const char* before = std::getenv("DISPLAY");
  const std::string saved = before ? before : "";
  setenv("DISPLAY", weston.xDisplay().c_str(), 1);
  std::optional<desktop::XtermTarget> xterm;
  xterm.emplace();
  setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(xterm->ready()) << "xterm did not start on XWayland";
  Display* display = XOpenDisplay(weston.xDisplay().c_str());
  ASSERT_NE(display, nullptr);
  const auto focusIsOnXterm = [&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window w = focus; w != 0 && w != PointerRoot && w != DefaultRootWindow(display);) {
      if (w == xterm->window()) return true;
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      w = parent;
    }
    return false;
  };
  ASSERT_TRUE(waitUntil(focusIsOnXterm, 10000ms)) << "weston did not give xterm the focus";

  auto made = injectorOn(weston.xDisplay());
  ASSERT_TRUE(made) << "XWayland on " << weston.xDisplay() << ": " << said(made.failure());
  const auto injector = std::move(*made);
  ASSERT_TRUE(injector->typeKeys("éüßñ{ENTER}")) << said(injector->typingFailure());
  EXPECT_EQ(xterm->takeUpToMark(5000ms), "éüßñ");
  EXPECT_EQ(said(injector->typingFailure()), "");

  int minKeycode = 0;
  int maxKeycode = 0;
  XDisplayKeycodes(display, &minKeycode, &maxKeycode);
  int perKeycode = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
  ASSERT_NE(map, nullptr);
  std::vector<KeySym> held(map, map + (maxKeycode - minKeycode + 1) * perKeycode);
  XFree(map);
  XCloseDisplay(display);
  for (const KeySym wanted : {XK_eacute, XK_udiaeresis, XK_ssharp, XK_ntilde}) {
    EXPECT_NE(std::find(held.begin(), held.end(), wanted), held.end())
        << XKeysymToString(wanted) << " is on no keycode of XWayland's map";
  }
}

}  // namespace
}  // namespace vornic::platform
