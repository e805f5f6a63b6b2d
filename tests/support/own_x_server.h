#pragma once
// A small X server of a test's own, for what the shared test display must not
// see: a server without XTEST, a keymap that one test sets and reads back. The
// benchmark harness starts its display with it too when none is named.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vornic::testing {

class OwnXServer {
 public:
  // extraArguments go to Xvfb as they are, e.g. "-tst" (no XTEST) or "-noreset";
  // screen is WIDTHxHEIGHTxDEPTH.
  explicit OwnXServer(const std::vector<std::string>& extraArguments, const std::string& screen = "64x64x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> arguments{"Xvfb", "-displayfd", std::to_string(fds[1])};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    for (const char* a : {"-nolisten", "tcp", "-screen", "0"}) arguments.emplace_back(a);
    arguments.push_back(screen);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // Xvfb writes its display number once it accepts connections.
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
      // A server busy with a child of its own (xkbcomp) may not act on SIGTERM
      // at once: give it 5 s, then make sure.
      if (!exitsWithin(5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  bool started() const { return pid_ > 0; }
  // ":N", or empty when the server did not come up.
  const std::string& name() const { return name_; }

 private:
  bool exitsWithin(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      usleep(10000);
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace vornic::testing
