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

#include "platform/input/uinput/evdev_keymap.h"
#include "support/own_x_server.h"
#include "platform/input/uinput/keyboard_layout.h"

extern char** environ;

namespace vornic::platform {
namespace {

// The tool's exit status; -1 when it could not start, -2 when it had not ended
// after 30 s (it is then killed, so that a stuck tool fails the test at once).
int run(const char* const* argv) {
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  int status = 0;
  for (int waited = 0; waited < 30000; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

TEST(SessionKeymapFromX, WithoutEnvironmentAndFileTheXServersLayoutIsTypedWith) {
  // -noreset: the layout set by one client must outlive its connection.
  vornic::testing::OwnXServer server({"-noreset"});
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  const char* setLayout[] = {"setxkbmap", "-display", server.name().c_str(), "-layout", "fr", nullptr};
  ASSERT_EQ(run(setLayout), 0) << "setxkbmap failed (-2: it did not finish)";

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
