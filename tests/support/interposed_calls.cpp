/*
 * Defines the C names for opening, ioctl and read itself, so that calls bound to these definitions
 * go through a table of registered answers first. A call tries the entries in the order they were
 * registered; the first answer that returns true ends it with its result, and otherwise the next
 * definition of the function runs. Entries are added under a mutex but looked up without one. An
 * answer that needs the real call must use realOpen, realIoctl or realRead, since the plain name
 * would enter the table again.
 */
#include "support/interposed_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <mutex>

namespace vornic::testing {

namespace {

constexpr std::size_t kMaxInterposers = 4;
std::array<Interposer, kMaxInterposers> interposers{};
// Slots below this count are completely written and never change again, which is what lets lookups
// go without the mutex.
std::atomic<std::size_t> interposerCount{0};
std::mutex registering;

using OpenFn = int (*)(const char*, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);

template <typename Fn>
Fn next(const char* name) {
  // RTLD_NEXT searches the objects after this one; a default lookup could find the wrapper defined
  // below, which would then call itself.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

template <typename Answer, typename... Args>
bool answered(Answer Interposer::*which, Args... args) {
  const std::size_t count = interposerCount.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    const auto answer = interposers[i].*which;
    // A null answer is skipped, so an interposer with only read set plays no part in open or
    // ioctl.
    if (answer != nullptr && answer(args...)) return true;
  }
  return false;
}

mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int openOrForward(const char* path, int flags, mode_t mode) {
  int result = -1;
  if (answered(&Interposer::open, path, flags, &result)) return result;
  return realOpen(path, flags, mode);
}

}  // namespace

void addInterposer(const Interposer& interposer) {
  std::lock_guard lock(registering);
  // Relaxed is enough here, because the count changes only under the lock already held.
  const std::size_t count = interposerCount.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i) {
    if (interposers[i].open == interposer.open && interposers[i].ioctl == interposer.ioctl &&
        interposers[i].read == interposer.read) {
      return;
    }
  }
  // The count must not pass the array's size: lookups index up to it without a check of their own.
  if (count == kMaxInterposers) return;
  interposers[count] = interposer;
  // Stored after the slot is filled, and paired with the acquire in answered(): a thread that
  // reads 2 here also sees slot 1 complete.
  interposerCount.store(count + 1, std::memory_order_release);
}

int realOpen(const char* path, int flags, mode_t mode) {
  static const auto fn = next<OpenFn>("open");
  return fn(path, flags, mode);
}

int realIoctl(int fd, unsigned long request, void* arg) {
  static const auto fn = next<IoctlFn>("ioctl");
  return fn(fd, request, arg);
}

ssize_t realRead(int fd, void* buffer, size_t size) {
  static const auto fn = next<ReadFn>("read");
  return fn(fd, buffer, size);
}

}  // namespace vornic::testing

using vornic::testing::Interposer;

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = vornic::testing::modeOf(flags, args);
  va_end(args);
  return vornic::testing::openOrForward(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = vornic::testing::modeOf(flags, args);
  va_end(args);
  return vornic::testing::openOrForward(path, flags, mode);
}

// What a fortified caller calls in place of open.
int __open_2(const char* path, int flags) { return vornic::testing::openOrForward(path, flags, 0); }
int __open64_2(const char* path, int flags) { return vornic::testing::openOrForward(path, flags, 0); }

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = vornic::testing::modeOf(flags, args);
  va_end(args);
  int result = -1;
  // Answers receive the path as the caller gave it, without dir.
  if (vornic::testing::answered(&Interposer::open, path, flags, &result)) return result;
  static const auto fn = vornic::testing::next<int (*)(int, const char*, int, ...)>("openat");
  return fn(dir, path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  int result = -1;
  if (vornic::testing::answered(&Interposer::ioctl, fd, request, arg, &result)) return result;
  return vornic::testing::realIoctl(fd, request, arg);
}

ssize_t read(int fd, void* buffer, size_t size) {
  ssize_t result = -1;
  if (vornic::testing::answered(&Interposer::read, fd, buffer, size, &result)) return result;
  return vornic::testing::realRead(fd, buffer, size);
}

}  // extern "C"
