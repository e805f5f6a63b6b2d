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

#include "support/uinput_standin_state.h"

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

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

mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int forward(const char* path, int flags, mode_t mode) {
  static const auto fn = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
  return fn(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  if (isUinput(path)) return openStandIn();
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return forward(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  if (isUinput(path)) return openStandIn();
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return forward(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  if (isUinput(path)) return openStandIn();
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  static const auto fn = reinterpret_cast<OpenAtFn>(dlsym(RTLD_NEXT, "openat"));
  return fn(dir, path, flags, mode);
}
