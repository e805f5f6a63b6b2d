// The uinput stand-in for a whole program, loaded with LD_PRELOAD. Opening
// /dev/uinput is answered as VORNIC_STANDIN_UINPUT says:
//   missing    the file does not exist (ENOENT)
//   denied     it exists, but may not be opened (EACCES)
//   PATH       it opens; the transcript of the device is written to PATH as it
//              goes, with "[created "NAME"]" and "[destroyed]" where that happens
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "support/interposed_calls.h"
#include "support/uinput_standin_state.h"

namespace {

// Stays reachable until the very end, when the program may still write to it.
vornic::testing::UinputStandIn::State* standIn = nullptr;

bool isUinput(const char* path) { return path && std::strcmp(path, "/dev/uinput") == 0; }

// -1 with errno set, or the stand-in's file.
int openStandIn() {
  const char* how = std::getenv("VORNIC_STANDIN_UINPUT");
  if (!how || std::strcmp(how, "missing") == 0) {
    errno = ENOENT;
    return -1;
  }
  if (std::strcmp(how, "denied") == 0) {
    errno = EACCES;
    return -1;
  }
  auto* state = vornic::testing::registerStandIn();
  if (!state) return -1;
  state->log = std::fopen(how, "w");
  standIn = state;
  return state->deviceFd;
}

bool answerOpen(const char* path, int /*flags*/, int* result) {
  if (!isUinput(path)) return false;
  *result = openStandIn();
  return true;
}

// Registered as the library loads, before the program opens anything.
[[maybe_unused]] const bool registered = [] {
  vornic::testing::addInterposer({answerOpen, nullptr, nullptr});
  return true;
}();

}  // namespace
