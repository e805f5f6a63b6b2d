#include "support/uinput_standin.h"

#include <dlfcn.h>
#include <libevdev/libevdev.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "support/interposed_calls.h"
#include "support/uinput_standin_state.h"

namespace vornic::testing {

namespace {

std::mutex registryMutex;
std::vector<UinputStandIn::State*> registry;
std::atomic<int> registered{0};

using WriteFn = ssize_t (*)(int, const void*, size_t);

// RTLD_NEXT finds the definition of write after this one, the C library's. Calling write by name
// would come back to the function at the end of this file.
WriteFn realWrite() {
  static const auto fn = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  return fn;
}

}  // namespace

bool answerIoctl(int fd, unsigned long request, void* arg, int* result) {
  UinputStandIn::State* state = standInFor(fd);
  if (state == nullptr) return false;
  *result = state->answer(request, arg);
  return true;
}

// The stand-in behind a file descriptor, or nullptr. The number alone is not
// enough: after the injector closes the file, the number may go to another file.
UinputStandIn::State* standInFor(int fd) {
  if (registered.load(std::memory_order_acquire) == 0 || fd < 0) return nullptr;
  std::lock_guard lock(registryMutex);
  for (UinputStandIn::State* state : registry) {
    if (state->deviceFd != fd) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_ino == state->inode && st.st_dev == state->device) return state;
  }
  return nullptr;
}

UinputStandIn::State* registerStandIn() {
  addInterposer({nullptr, answerIoctl, nullptr});
  auto* state = new UinputStandIn::State;
  int ends[2];
  // SOCK_SEQPACKET keeps message bounds, so a reader gets the events of one light() call together.
  // On failure the caller gets nullptr, which open() reports as Failed.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    delete state;
    return nullptr;
  }
  state->deviceFd = ends[0];
  state->peerFd = ends[1];
  struct stat st {};
  fstat(state->deviceFd, &st);
  state->inode = st.st_ino;
  state->device = st.st_dev;
  std::lock_guard lock(registryMutex);
  registry.push_back(state);
  registered.fetch_add(1, std::memory_order_release);
  return state;
}

// Closes only the peer end, as the device end belongs to whoever took it from open(). No call may
// still be using the state, because standInFor returns a bare pointer.
void unregisterStandIn(UinputStandIn::State* state) {
  {
    std::lock_guard lock(registryMutex);
    std::erase(registry, state);
    registered.fetch_sub(1, std::memory_order_release);
  }
  ::close(state->peerFd);
  if (state->log) std::fclose(state->log);
  delete state;
}

std::string describeEvent(const input_event& event) {
  if (event.type == EV_SYN && event.code == SYN_REPORT) return "SYN";
  const char* name = libevdev_event_code_get_name(event.type, event.code);
  std::string text = name ? name : ("type " + std::to_string(event.type) + " code " + std::to_string(event.code));
  return text + " " + std::to_string(event.value);
}

// The separator depends on what came before: REL_X -4, SYN, KEY_A 1 add "REL_X -4", ", SYN" and ";
// KEY_A 1". Runs with the state's mutex held by take().
void UinputStandIn::State::record(const input_event& event) {
  const std::string item = describeEvent(event);
  std::string piece = text.empty() ? "" : (afterSyn ? "; " : ", ");
  piece += item;
  text += piece;
  afterSyn = item == "SYN";
  if (log) {
    if (piece == item && std::ftell(log) > 0) std::fputs("; ", log);  // after a note
    std::fputs(piece.c_str(), log);
    if (afterSyn) std::fflush(log);
  }
}

// Goes to the log alone, so transcript() never shows creation or destruction.
void UinputStandIn::State::note(const std::string& line) {
  if (!log) return;
  std::fprintf(log, "%s[%s]", std::ftell(log) > 0 ? "; " : "", line.c_str());
  std::fflush(log);
}

int UinputStandIn::State::answer(unsigned long request, void* arg) {
  std::lock_guard lock(mutex);
  // Looked up before anything else, so a request set to fail changes no state.
  if (const auto failing = failures.find(request); failing != failures.end()) {
    errno = failing->second;
    return -1;
  }
  // The UI_SET_ requests carry the code itself in the pointer argument, not an address.
  const auto value = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(arg));
  const unsigned long sysname = UI_GET_SYSNAME(0);
  // This request has the caller's buffer length encoded in its number, so the size bits are masked
  // out before comparing; a case label would match one length only.
  if ((request & ~(static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT)) == sysname) {
    const std::size_t room = _IOC_SIZE(request);
    const char id[] = "input-standin";
    // The terminating zero counts: the name needs 14 bytes, and a buffer of 13 is refused.
    if (room < sizeof id) {
      errno = EINVAL;
      return -1;
    }
    std::memcpy(arg, id, sizeof id);
    return static_cast<int>(sizeof id);
  }
  switch (request) {
    case UI_GET_VERSION:
      *static_cast<unsigned*>(arg) = 5;
      return 0;
    case UI_SET_EVBIT: offered.insert({0xFFFF, value}); return 0;
    case UI_SET_KEYBIT: offered.insert({EV_KEY, value}); return 0;
    case UI_SET_RELBIT: offered.insert({EV_REL, value}); return 0;
    case UI_SET_ABSBIT: offered.insert({EV_ABS, value}); return 0;
    case UI_SET_MSCBIT: offered.insert({EV_MSC, value}); return 0;
    case UI_SET_LEDBIT: offered.insert({EV_LED, value}); return 0;
    case UI_SET_PROPBIT: return 0;
    case UI_DEV_SETUP: {
      const auto* setup = static_cast<const uinput_setup*>(arg);
      // Bounded, as a name may fill the array without a terminating zero.
      deviceName.assign(setup->name, strnlen(setup->name, sizeof setup->name));
      return 0;
    }
    case UI_DEV_CREATE:
      if (deviceName.empty()) {
        errno = EINVAL;
        return -1;
      }
      wasCreated = true;
      note("created \"" + deviceName + "\"");
      return 0;
    case UI_DEV_DESTROY:
      wasDestroyed = true;
      note("destroyed");
      return 0;
    default:
      errno = EINVAL;
      return -1;
  }
}

ssize_t UinputStandIn::State::take(const void* buffer, std::size_t size) {
  std::lock_guard lock(mutex);
  if (writeError != 0) {
    errno = writeError;
    return -1;
  }
  // Counts down once per write: with 2, two writes pass, the third finds 0 and fails, and the
  // counter rests at -1, which turns the fault off.
  if (writesBeforeFault >= 0 && writesBeforeFault-- == 0) {
    errno = faultError;
    return -1;
  }
  // Part of an event is refused, as is any write before creation or after destruction.
  if (!wasCreated || wasDestroyed || size % sizeof(input_event) != 0) {
    errno = EINVAL;
    return -1;
  }
  const auto* events = static_cast<const input_event*>(buffer);
  eventCount += static_cast<long long>(size / sizeof(input_event));
  if (keepText || log) {
    for (std::size_t i = 0; i < size / sizeof(input_event); ++i) record(events[i]);
  }
  return static_cast<ssize_t>(size);
}

UinputStandIn::UinputStandIn() : state_(registerStandIn()) {}

UinputStandIn::~UinputStandIn() {
  if (state_) unregisterStandIn(state_);
}

platform::UinputOpen UinputStandIn::open() {
  platform::UinputOpen result;
  result.fd.reset(state_ ? state_->deviceFd : -1);
  result.access.state = state_ ? platform::UinputAccess::State::Writable
                               : platform::UinputAccess::State::Failed;
  return result;
}

std::string UinputStandIn::transcript() {
  std::lock_guard lock(state_->mutex);
  std::string text;
  std::swap(text, state_->text);
  state_->afterSyn = false;
  return text;
}

void UinputStandIn::light(std::uint16_t led, bool on) {
  const input_event events[2] = {{{0, 0}, EV_LED, led, on ? 1 : 0}, {{0, 0}, EV_SYN, SYN_REPORT, 0}};
  // Written to the peer end, so it becomes readable on the device's file, as a real lock light
  // event would.
  realWrite()(state_->peerFd, events, sizeof events);
}

void UinputStandIn::failRequest(unsigned long request, int error) {
  std::lock_guard lock(state_->mutex);
  state_->failures[request] = error;
}

void UinputStandIn::failWrites(int error) {
  std::lock_guard lock(state_->mutex);
  state_->writeError = error;
}

void UinputStandIn::failOneWrite(int after, int error) {
  std::lock_guard lock(state_->mutex);
  state_->writesBeforeFault = after;
  state_->faultError = error;
}

void UinputStandIn::keepTranscript(bool keep) {
  std::lock_guard lock(state_->mutex);
  state_->keepText = keep;
}

long long UinputStandIn::eventsWritten() const {
  std::lock_guard lock(state_->mutex);
  return state_->eventCount;
}

bool UinputStandIn::created() const { return state_->wasCreated; }
bool UinputStandIn::destroyed() const { return state_->wasDestroyed; }
std::string UinputStandIn::name() const { return state_->deviceName; }
bool UinputStandIn::offers(std::uint16_t type, std::uint16_t code) const {
  // A code counts only if its type was enabled too: KEY_A needs both (0xFFFF, EV_KEY) and (EV_KEY,
  // KEY_A).
  return state_->offered.contains({0xFFFF, type}) && state_->offered.contains({type, code});
}

}  // namespace vornic::testing

// The interception. Everything that is not a stand-in's file goes on unchanged;
// its ioctls come through support/interposed_calls.
extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  if (auto* state = vornic::testing::standInFor(fd)) return state->take(buffer, size);
  return vornic::testing::realWrite()(fd, buffer, size);
}
