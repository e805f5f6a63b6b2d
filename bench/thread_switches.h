#pragma once
// Wake-ups of this process as the kernel counts them, shared by the harness and
// the floor programs so that both are measured the same way.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vornic::bench {

inline long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Every time a thread of this process was switched in (its voluntary and
// involuntary context switches), over every thread but `except` (-1: none left out).
inline long long contextSwitches(long except) {
  long long total = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.' || std::atol(entry->d_name) == except) continue;
    std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
  }
  closedir(tasks);
  return total;
}

}  // namespace vornic::bench
