/*
 * Reads a process's state from /proc and judges over repeated looks whether it has settled in a
 * wait for input. lookAtProcess takes one snapshot: the state letter and switch count from status,
 * and for a sleeping process the kernel function it waits in. IdleWatch::look takes such a wait
 * flag and count with a time and remembers them between calls, so one watch should follow one
 * process, with times in order.
 */
#include "platform/input/xtest/process_look.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace vornic::platform {

namespace {

std::string_view trimmedFront(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// "voluntary_ctxt_switches:\t42" gives 42; a value without digits leaves 0.
long long numberAfterColon(std::string_view line) {
  const std::string_view value = trimmedFront(line.substr(line.find(':') + 1));
  long long number = 0;
  std::from_chars(value.data(), value.data() + value.size(), number);
  return number;
}

// At most this much of a /proc file is read: status is about 1.5 KiB.
constexpr std::streamsize kLongestProcFile = 16 * 1024;

std::string readProcFile(const std::string& path, bool* exists) {
  std::ifstream in(path);
  *exists = static_cast<bool>(in);
  std::string text(static_cast<std::size_t>(kLongestProcFile), '\0');
  in.read(text.data(), kLongestProcFile);
  // Files in /proc report no useful size beforehand, so the text is cut to what was really read,
  // which is nothing if the open failed.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

ProcessStatus parseProcessStatus(std::string_view status) {
  ProcessStatus parsed;
  while (!status.empty()) {
    const auto end = status.find('\n');
    const std::string_view line = status.substr(0, end);
    status.remove_prefix(end == std::string_view::npos ? status.size() : end + 1);
    if (line.rfind("State:", 0) == 0) {
      // "State:\tS (sleeping)": the letter, not the word after it.
      const std::string_view value = trimmedFront(line.substr(6));
      if (!value.empty()) {
        parsed.read = true;
        parsed.state = value.front();
      }
    } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      // Both kinds are summed, so 120 voluntary and 5 nonvoluntary give 125, and a switch of
      // either kind changes the total.
      parsed.switches += numberAfterColon(line);
    }
  }
  return parsed;
}

bool isInputWait(std::string_view wchan) {
  // Drops a suffix after a dot, so "do_sys_poll.constprop.0" still matches; without a dot the
  // whole name stays.
  wchan = wchan.substr(0, wchan.find('.'));
  for (const std::string_view wait : {"do_select", "core_sys_select", "do_sys_poll", "poll_schedule_timeout",
                                      "do_epoll_wait", "ep_poll"}) {
    if (wchan == wait) return true;
  }
  return false;
}

ProcessLook lookAtProcess(pid_t pid) {
  ProcessLook look;
  const std::string dir = "/proc/" + std::to_string(pid);
  bool exists = false;
  const ProcessStatus status = parseProcessStatus(readProcFile(dir + "/status", &exists));
  // A zombie (Z) or dead (X) process still has a status file but will handle no more input.
  if (!exists || !status.read || status.state == 'Z' || status.state == 'X') {
    look.gone = true;
    return look;
  }
  look.stopped = status.state == 'T' || status.state == 't';
  look.switches = status.switches;
  // Only an interruptible sleep can be a wait for input. If wchan cannot be read the text is
  // empty, which matches no wait.
  if (status.state == 'S') {
    std::string wchan = readProcFile(dir + "/wchan", &exists);
    while (!wchan.empty() && (wchan.back() == '\n' || wchan.back() == '\0')) wchan.pop_back();
    look.waitsForInput = isInputWait(wchan);
  }
  return look;
}

bool IdleWatch::look(bool waitsForInput, long long switches, Clock::time_point now) {
  if (!waitsForInput) {
    // Only the idle span starts over; the turns and the last wait's count survive, so the next
    // wait can still complete a turn.
    idleSince_.reset();
    return false;
  }
  // Back in its wait after running since the last wait seen: one turn.
  if (lastWaitSwitches_ && switches != *lastWaitSwitches_) ++turns_;
  lastWaitSwitches_ = switches;
  // An unchanged count means the process has not run between looks. Counts 100, 100, 103 keep the
  // span through the second look, then restart it at the third, which also adds a turn.
  if (!idleSince_ || switches != idleSwitches_) {
    idleSince_ = now;
    idleSwitches_ = switches;
  }
  // The turns let a process pass that keeps waking and so never stays idle for the full span.
  return now - *idleSince_ >= kIdleSpan || turns_ >= kBusyTurns;
}

}  // namespace vornic::platform
