#pragma once
// The inside of a uinput stand-in, shared with the preloaded variant.
#include <sys/types.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "support/uinput_standin.h"

namespace vornic::testing {

struct UinputStandIn::State {
  int deviceFd = -1;  // the program's end
  int peerFd = -1;    // ours: lock lights go in here
  ino_t inode = 0;
  dev_t device = 0;
  std::mutex mutex;
  std::string deviceName;
  std::set<std::pair<unsigned, unsigned>> offered;  // (type, code); (0xFFFF, type) for types
  bool wasCreated = false;
  bool wasDestroyed = false;
  std::map<unsigned long, int> failures;
  int writeError = 0;
  int writesBeforeFault = -1;  // for a single failing write
  int faultError = 0;
  std::string text;
  bool keepText = true;
  long long eventCount = 0;
  bool afterSyn = false;
  std::FILE* log = nullptr;  // the preloaded variant writes the transcript here as it goes

  int answer(unsigned long request, void* arg);
  ssize_t take(const void* buffer, std::size_t size);
  void record(const input_event& event);
  void note(const std::string& line);
};

UinputStandIn::State* registerStandIn();
void unregisterStandIn(UinputStandIn::State* state);
UinputStandIn::State* standInFor(int fd);

}  // namespace vornic::testing
