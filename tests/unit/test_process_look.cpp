// Whether a local client has handled its keys is read from /proc: the state
// letter of the State: line (every state's line holds an S in "State:"), the
// kernel function it sleeps in, and its context switches. The texts are as
// Linux writes them; a live child shows the same from the real files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/input/xtest/process_look.h"

namespace vornic::platform {
namespace {

using namespace std::chrono_literals;

std::string statusWith(const std::string& stateLine) {
  return "Name:\txterm\nUmask:\t0022\n" + stateLine +
         "\nTgid:\t4242\nPid:\t4242\nvoluntary_ctxt_switches:\t1200\nnonvoluntary_ctxt_switches:\t34\n";
}

struct StatusRow {
  const char* stateLine;
  ProcessStatus expected;
};

TEST(ProcStatus, TheStateIsItsLetterAndTheSwitchesAreSummed) {
  const StatusRow rows[] = {
      {"State:\tS (sleeping)", {true, 'S', 1234}},
      {"State:\tR (running)", {true, 'R', 1234}},
      {"State:\tT (stopped)", {true, 'T', 1234}},
      {"State:\tt (tracing stop)", {true, 't', 1234}},
      {"State:\tD (disk sleep)", {true, 'D', 1234}},
      {"State:\tZ (zombie)", {true, 'Z', 1234}},
      {"State:\tI (idle)", {true, 'I', 1234}},
      {"State: S (sleeping)", {true, 'S', 1234}},  // a blank instead of the tab
      {"State:", {false, 0, 1234}},                // no letter at all
      {"Stat:\tS (sleeping)", {false, 0, 1234}},   // no State: line
  };
  for (const StatusRow& row : rows) {
    EXPECT_EQ(parseProcessStatus(statusWith(row.stateLine)), row.expected) << row.stateLine;
  }
  EXPECT_EQ(parseProcessStatus(""), ProcessStatus{});
  // A last line without its line break still counts.
  EXPECT_EQ(parseProcessStatus("State:\tS (sleeping)\nvoluntary_ctxt_switches:\t7").switches, 7);
}

TEST(ProcStatus, OnlyWaitsOnDescriptorsAreWaitsForInput) {
  const std::pair<const char*, bool> rows[] = {
      {"do_select", true},        {"core_sys_select", true},  {"do_sys_poll", true},
      {"poll_schedule_timeout", true}, {"poll_schedule_timeout.constprop.0", true},
      {"do_epoll_wait", true},    {"ep_poll", true},           {"ep_poll.isra.0", true},
      {"0", false},               {"", false},                 {"do_nanosleep", false},
      {"futex_wait_queue", false}, {"pipe_read", false},       {"do_selector", false},
  };
  for (const auto& [wchan, expected] : rows) EXPECT_EQ(isInputWait(wchan), expected) << '"' << wchan << '"';
}

// A child that waits in poll on a pipe, then stopped, then ended.
TEST(ProcStatus, ALiveChildIsSeenWaitingStoppedAndGone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pollfd fd{fds[0], POLLIN, 0};
    poll(&fd, 1, -1);
    _exit(0);
  }
  close(fds[0]);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  ProcessLook look;
  while (!(look = lookAtProcess(child)).waitsForInput && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(look.waitsForInput);
  EXPECT_FALSE(look.stopped);
  EXPECT_FALSE(look.gone);

  ASSERT_EQ(kill(child, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  look = lookAtProcess(child);
  EXPECT_TRUE(look.stopped);
  EXPECT_FALSE(look.waitsForInput) << "a stopped process was taken for one waiting for input";

  ASSERT_EQ(kill(child, SIGKILL), 0);
  // Killed but not yet reaped: a zombie, which will never read anything.
  while (!(look = lookAtProcess(child)).gone && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(look.gone);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(lookAtProcess(child).gone);
  close(fds[1]);
}

}  // namespace
}  // namespace vornic::platform
