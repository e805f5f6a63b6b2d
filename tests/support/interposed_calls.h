#pragma once
// The system calls that stand-in devices answer for their own files, shared by
// every stand-in in one program: each registers what it answers, and whatever
// none of them claims goes to the C library.
#include <sys/types.h>

namespace vornic::testing {

// Each answer returns true when it took the call (its result in *result, errno set
// as the call would), false to pass it on. Any may be null.
struct Interposer {
  bool (*open)(const char* path, int flags, int* result) = nullptr;
  bool (*ioctl)(int fd, unsigned long request, void* arg, int* result) = nullptr;
  bool (*read)(int fd, void* buffer, size_t size, ssize_t* result) = nullptr;
};

// Registers an interposer once (a second call with the same one does nothing).
void addInterposer(const Interposer& interposer);

int realOpen(const char* path, int flags, mode_t mode);
int realIoctl(int fd, unsigned long request, void* arg);
ssize_t realRead(int fd, void* buffer, size_t size);

}  // namespace vornic::testing
