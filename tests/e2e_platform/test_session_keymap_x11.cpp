// The X server's keymap as the last source of the layout for the virtual keyboard
// (XWayland's, in a Wayland session): an X server of our own, given a layout with
// setxkbmap, and the keys read from it.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/evdev_keymap.h"
#include "platform/keyboard_layout.h"

extern char** environ;

namespace vornic::platform {
namespace {

int run(const char* const* argv) {
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the layout set by one client must outlive its connection.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                          "-screen", "0", "64x64x24", nullptr};
    const int spawned = posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

TEST(SessionKeymapFromX, WithoutEnvironmentAndFileTheXServersLayoutIsTypedWith) {
  OwnXServer server;
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  const char* setLayout[] = {"setxkbmap", "-display", server.name().c_str(), "-layout", "fr", nullptr};
  ASSERT_EQ(run(setLayout), 0) << "setxkbmap failed";

  SessionKeymap loaded = loadSessionKeymap([](const char*) -> const char* { return nullptr; },
                                           "/nonexistent/keyboard", server.name());
  ASSERT_TRUE(loaded.keymap);
  EXPECT_EQ(loaded.source, "the X server's keymap on " + server.name());
  const EvdevKeymap keys(std::move(loaded.keymap));
  EXPECT_EQ(keys.strokesFor(U'a', {}), (std::vector<KeyStroke>{{KEY_Q, false, false}}));
  EXPECT_EQ(keys.strokesFor(U'1', {}), (std::vector<KeyStroke>{{KEY_1, true, false}}));
  EXPECT_EQ(keys.strokesFor(U'@', {}), (std::vector<KeyStroke>{{KEY_0, false, true}}));
}

TEST(SessionKeymapFromX, AnXServerThatCannotBeReachedGivesTheDefault) {
  SessionKeymap loaded = loadSessionKeymap([](const char*) -> const char* { return nullptr; },
                                           "/nonexistent/keyboard", ":4093");
  ASSERT_TRUE(loaded.keymap);
  EXPECT_EQ(loaded.source, "the default layout (us)");
}

}  // namespace
}  // namespace vornic::platform
