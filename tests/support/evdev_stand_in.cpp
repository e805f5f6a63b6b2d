/*
 * Plays a controller's event node inside the process: intercepted open, read and ioctl calls are
 * answered from a registry of live nodes. Opening a node makes a socket pair; the opener reads one
 * end, and report() and lose() write input_event records into the other. Both also update the
 * node's remembered keys and axes, which the ioctl answers give back, so a reader that lost events
 * can fetch the current state. One mutex guards the registry and the states, and a static object
 * sets up the folder and the interception before main.
 */
#include "support/evdev_stand_in.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "support/interposed_calls.h"

namespace vornic::testing {

struct EvdevStandInNode::State {
  EvdevDevice shape;
  std::string path;
  // Current key states by key code, and below them axis values by axis code; EVIOCGKEY and
  // EVIOCGABS answer from these.
  std::array<bool, KEY_CNT> pressed{};
  std::array<std::int32_t, ABS_CNT> values{};
  struct Copy {
    int reader = -1;  // the opener's end, which it closes itself
    // The socket's inode when it was made, compared again in copyFor.
    ino_t inode = 0;
    int writer = -1;
  };
  // Entries stay until the node is destroyed, even after an opener has closed its end.
  std::vector<Copy> copies;
  // Goes false once and stays so; a device that comes back under the name is a new node with its
  // own State.
  bool plugged = true;
  bool failing = false;
  bool refusing = false;
  // Successful opens only; one refused with EACCES counts in refusals instead.
  int opens = 0;
  int refusals = 0;
  bool grabbed = false;
};

namespace {

std::mutex registryMutex;
// Nodes add themselves in the constructor and leave in the destructor, which also deletes the
// State, so pointers taken from here hold only while the mutex is held.
std::vector<EvdevStandInNode::State*> registry;  // guarded by registryMutex

ino_t inodeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The node and copy behind an opener's descriptor. The number alone is not
// enough: once the opener closes it, the number may go to another file.
std::pair<EvdevStandInNode::State*, EvdevStandInNode::State::Copy*> copyFor(int fd) {
  if (fd < 0) return {nullptr, nullptr};
  ino_t inode = 0;
  for (auto* node : registry) {
    for (auto& copy : node->copies) {
      if (copy.reader != fd) continue;
      // The fstat runs only when a number matches. If an opener closed 7 and a log file then got
      // 7, the inodes differ and the call is not treated as one on the node.
      if (inode == 0) inode = inodeOf(fd);
      if (copy.inode == inode) return {node, &copy};
    }
  }
  return {nullptr, nullptr};
}

int fail(int error) {
  errno = error;
  return -1;
}

// The caller holds registryMutex. Failing is tested before refusing, so a node that is both
// answers ENODEV and counts no refusal.
int openCopy(EvdevStandInNode::State& node, int flags) {
  if (!node.plugged) return fail(ENOENT);
  if (node.failing) return fail(ENODEV);
  if (node.refusing) {
    ++node.refusals;
    return fail(EACCES);
  }
  int ends[2];
  // SOCK_SEQPACKET keeps each send as one packet, so a read never mixes the records of two
  // reports.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  // The opener chooses whether its own end blocks. The writing end never does: a full buffer must
  // show up as EAGAIN in report() rather than stall it with the mutex held.
  if ((flags & O_NONBLOCK) != 0) ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  node.copies.push_back({ends[0], inodeOf(ends[0]), ends[1]});
  ++node.opens;
  return ends[0];
}

// Returns true when the path belongs to a plugged node, even if the open itself failed; *result
// and errno then hold the answer. With false, *result is untouched.
bool answerOpen(const char* path, int flags, int* result) {
  if (path == nullptr) return false;
  std::lock_guard lock(registryMutex);
  // A node that went may share its name with a new one: the new one answers.
  for (auto* node : registry) {
    if (node->path != path || !node->plugged) continue;
    *result = openCopy(*node, flags);
    return true;
  }
  return false;
}

bool answerRead(int fd, void* buffer, size_t size, ssize_t* result) {
  {
    std::lock_guard lock(registryMutex);
    if (registry.empty()) return false;
    const auto [node, copy] = copyFor(fd);
    if (node == nullptr) return false;
    // Checked before the socket is read, so records still queued when the device went are not
    // delivered.
    if (!node->plugged || node->failing) {
      *result = fail(ENODEV);
      return true;
    }
  }
  // Outside the lock: a blocking reader must not hold up the writers.
  *result = realRead(fd, buffer, size);
  return true;
}

// Copies a bitmap of count bits into the caller's buffer of size bytes; the
// kernel answers with the bytes written.
template <std::size_t N>
int bitmap(const std::array<bool, N>& bits, void* arg, std::size_t size) {
  // Rounds up to whole bytes and cuts to the caller's buffer: 768 key bits need 96 bytes. BTN_A,
  // code 304, lands in byte 38 as bit 0.
  const std::size_t bytes = std::min(size, (N + 7) / 8);
  auto* out = static_cast<unsigned char*>(arg);
  std::memset(out, 0, bytes);
  for (std::size_t bit = 0; bit < N && bit / 8 < bytes; ++bit) {
    if (bits[bit]) out[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
  }
  return static_cast<int>(bytes);
}

int answerEvdev(EvdevStandInNode::State& node, unsigned long request, void* arg) {
  if (_IOC_TYPE(request) != 'E') return fail(EINVAL);  // the old joystick API's names, and anything else
  if (!node.plugged || node.failing) return fail(ENODEV);
  if (request == EVIOCGVERSION) {
    *static_cast<int*>(arg) = EV_VERSION;
    return 0;
  }
  if (request == EVIOCGID) {
    auto* id = static_cast<input_id*>(arg);
    *id = {BUS_USB, node.shape.vendor, node.shape.product, 0x0100};
    return 0;
  }
  // This request and EVIOCSCLOCKID carry data towards the kernel, so they must be handled before
  // the check below that turns away everything but reads. The argument is the value itself, not a
  // pointer: non-zero grabs, zero releases.
  if (request == EVIOCGRAB) {
    node.grabbed = arg != nullptr;
    return 0;
  }
  if (request == EVIOCSCLOCKID) return 0;
  if (_IOC_DIR(request) != _IOC_READ) return fail(EINVAL);
  // The caller's buffer size is part of the request code, so the variable-length requests are
  // recognised by number alone and the size is taken out separately.
  const auto nr = static_cast<unsigned>(_IOC_NR(request));
  const std::size_t size = _IOC_SIZE(request);
  const platform::evdev::Capabilities caps = node.shape.capabilities();
  if (nr == _IOC_NR(EVIOCGNAME(0))) {
    // The count includes the closing zero: "Generic X-Box pad" gives 18 bytes. A shorter buffer
    // gets a cut name without it.
    const std::size_t bytes = std::min(size, node.shape.name.size() + 1);
    std::memcpy(arg, node.shape.name.c_str(), bytes);
    return static_cast<int>(bytes);
  }
  if (nr == _IOC_NR(EVIOCGPHYS(0)) || nr == _IOC_NR(EVIOCGUNIQ(0))) return fail(ENOENT);
  if (nr == _IOC_NR(EVIOCGKEY(0))) return bitmap(node.pressed, arg, size);
  if (nr == _IOC_NR(EVIOCGPROP(0)) || nr == _IOC_NR(EVIOCGLED(0)) || nr == _IOC_NR(EVIOCGSND(0)) ||
      nr == _IOC_NR(EVIOCGSW(0))) {
    std::memset(arg, 0, size);
    return static_cast<int>(size);
  }
  // One request number per event type, counted up from EVIOCGBIT(0, 0). Type 0 asks which event
  // types exist at all; EV_KEY and EV_ABS ask for their codes, and other types have none.
  if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(0, 0)) + EV_CNT) {
    const auto type = static_cast<unsigned>(nr - _IOC_NR(EVIOCGBIT(0, 0)));
    if (type == 0) {
      std::array<bool, EV_CNT> types{};
      types[EV_SYN] = true;
      types[EV_KEY] = std::any_of(caps.keys.begin(), caps.keys.end(), [](bool b) { return b; });
      types[EV_ABS] = std::any_of(caps.hasAbsolute.begin(), caps.hasAbsolute.end(), [](bool b) { return b; });
      return bitmap(types, arg, size);
    }
    if (type == EV_KEY) return bitmap(caps.keys, arg, size);
    if (type == EV_ABS) return bitmap(caps.hasAbsolute, arg, size);
    std::memset(arg, 0, size);
    return static_cast<int>(size);
  }
  if (nr >= _IOC_NR(EVIOCGABS(0)) && nr < _IOC_NR(EVIOCGABS(0)) + ABS_CNT && size >= sizeof(input_absinfo)) {
    const auto code = static_cast<unsigned>(nr - _IOC_NR(EVIOCGABS(0)));
    // Limits come from the shape, but the value is the remembered one, not the resting value the
    // shape started with.
    const platform::evdev::AbsoluteAxis& range = caps.absolute[code];
    *static_cast<input_absinfo*>(arg) = {node.values[code], range.minimum, range.maximum,
                                         range.fuzz,         range.flat,    range.resolution};
    return 0;
  }
  return fail(EINVAL);
}

bool answerIoctl(int fd, unsigned long request, void* arg, int* result) {
  std::lock_guard lock(registryMutex);
  const auto [node, copy] = copyFor(fd);
  if (node == nullptr) return false;
  *result = answerEvdev(*node, request, arg);
  return true;
}

// Empties what a copy holds, as an overflowing evdev buffer is emptied, and
// queues SYN_DROPPED in its place.
void overflow(EvdevStandInNode::State::Copy& copy) {
  // Unread packets wait at the opener's end, so they are drained from there. MSG_DONTWAIT ends the
  // loop once it is empty, even if the opener made its end blocking.
  char discard[4096];
  while (::recv(copy.reader, discard, sizeof discard, MSG_DONTWAIT) > 0) {
  }
  input_event dropped{};
  dropped.type = EV_SYN;
  dropped.code = SYN_DROPPED;
  [[maybe_unused]] const ssize_t sent = ::send(copy.writer, &dropped, sizeof dropped, MSG_NOSIGNAL);
}

// Two events become three records, the last being SYN_REPORT, which tells the reader that the
// group is complete.
std::vector<input_event> withReport(const std::vector<NodeEvent>& events) {
  std::vector<input_event> records;
  for (const NodeEvent& e : events) {
    input_event record{};
    record.type = e.type;
    record.code = e.code;
    record.value = e.value;
    records.push_back(record);
  }
  input_event report{};
  report.type = EV_SYN;
  report.code = SYN_REPORT;
  records.push_back(report);
  return records;
}

// Needs registryMutex. A key counts as pressed for any value but 0, so autorepeat's 2 keeps it
// down; the bounds keep foreign codes out of the arrays.
void remember(EvdevStandInNode::State& node, const std::vector<NodeEvent>& events) {
  for (const NodeEvent& e : events) {
    if (e.type == EV_KEY && e.code < KEY_CNT) node.pressed[e.code] = e.value != 0;
    if (e.type == EV_ABS && e.code < ABS_CNT) node.values[e.code] = e.value;
  }
}

// Needs registryMutex. With event0 and event1 taken it gives event2; once event0 is unplugged,
// that name is free again. The registry is asked as well as the disk, as a plugged node's file may
// be missing.
std::string freeNodePath(const std::string& folder) {
  for (int number = 0;; ++number) {
    const std::string path = folder + "/event" + std::to_string(number);
    bool taken = std::filesystem::exists(path);
    for (auto* node : registry) taken = taken || (node->plugged && node->path == path);
    if (!taken) return path;
  }
}

struct Folder {
  std::string path;
  pid_t owner = ::getpid();
  Folder() {
    char name[] = "/tmp/vornic-input-XXXXXX";
    if (::mkdtemp(name) != nullptr) path = name;
    ::setenv("VORNIC_INPUT_DIR", path.c_str(), 1);
    addInterposer({answerOpen, answerIoctl, answerRead});
  }
  ~Folder() {
    // A forked child that exits leaves the folder to the process that made it.
    std::error_code ignored;
    if (::getpid() == owner && !path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// Made on first use, so a static object elsewhere that asks early still gets a finished folder.
Folder& folder() {
  static Folder made;
  return made;
}

// Before main, so that every joystick service of the process looks there.
[[maybe_unused]] const bool madeBeforeMain = (folder(), true);

}  // namespace

const std::string& standInInputFolder() { return folder().path; }

EvdevStandInNode::EvdevStandInNode(EvdevDevice shape, const std::string& where) : state_(new State) {
  // Makes sure the interception is in place even when the caller names another folder.
  folder();
  state_->shape = std::move(shape);
  for (const auto& [code, range] : state_->shape.axes) state_->values[code] = range.value;
  std::lock_guard lock(registryMutex);
  state_->path = freeNodePath(where);
  // Registered before its file appears, so a watcher that opens the new file at once finds the
  // node. The file is made with realOpen because answerOpen would take the mutex that is already
  // held here.
  registry.push_back(state_);
  // A plain file, so that the folder's watchers see a node appear.
  const int fd = realOpen(state_->path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

EvdevStandInNode::~EvdevStandInNode() {
  // Must come before the lock below: unplug() takes the same mutex, which is not recursive.
  unplug();
  std::lock_guard lock(registryMutex);
  // Only the writing ends are closed; the reading ends belong to the openers.
  for (auto& copy : state_->copies) ::close(copy.writer);
  std::erase(registry, state_);
  delete state_;
}

const std::string& EvdevStandInNode::path() const { return state_->path; }

void EvdevStandInNode::report(const std::vector<NodeEvent>& events) {
  const std::vector<input_event> records = withReport(events);
  std::lock_guard lock(registryMutex);
  if (!state_->plugged) return;
  remember(*state_, events);
  for (auto& copy : state_->copies) {
    // One send per copy, so a copy gets the whole report or nothing. MSG_NOSIGNAL keeps a reader
    // that has closed its end from raising SIGPIPE here.
    const ssize_t sent = ::send(copy.writer, records.data(), records.size() * sizeof(input_event), MSG_NOSIGNAL);
    // A reader that does not keep up loses what its buffer could not hold.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) overflow(copy);
  }
}

void EvdevStandInNode::lose(const std::vector<NodeEvent>& events) {
  std::lock_guard lock(registryMutex);
  if (!state_->plugged) return;
  remember(*state_, events);
  for (auto& copy : state_->copies) overflow(copy);
}

void EvdevStandInNode::unplug() {
  std::lock_guard lock(registryMutex);
  // A second call must stop here: the path may already belong to a newer node, whose file would be
  // removed.
  if (!state_->plugged) return;
  state_->plugged = false;
  // The readers wake to find their reads failing.
  for (auto& copy : state_->copies) ::shutdown(copy.writer, SHUT_RDWR);
  std::error_code ignored;
  std::filesystem::remove(state_->path, ignored);
}

// Copies open now stay shut down after recover(), so a reader has to open the node again. Reports
// made meanwhile still update the remembered state.
void EvdevStandInNode::failReads() {
  std::lock_guard lock(registryMutex);
  state_->failing = true;
  for (auto& copy : state_->copies) ::shutdown(copy.writer, SHUT_RDWR);
}

void EvdevStandInNode::recover() {
  std::lock_guard lock(registryMutex);
  state_->failing = false;
  ::chmod(state_->path.c_str(), 0644);
  ::utimensat(AT_FDCWD, state_->path.c_str(), nullptr, 0);
}

bool EvdevStandInNode::plugged() const {
  std::lock_guard lock(registryMutex);
  return state_->plugged;
}

// The flag does the refusing, so it works for root too; the mode change only alerts watchers.
// Copies already open keep working.
void EvdevStandInNode::refuse() {
  std::lock_guard lock(registryMutex);
  state_->refusing = true;
  ::chmod(state_->path.c_str(), 0600);
}

void EvdevStandInNode::allow() {
  std::lock_guard lock(registryMutex);
  state_->refusing = false;
  ::chmod(state_->path.c_str(), 0644);
}

int EvdevStandInNode::opens() const {
  std::lock_guard lock(registryMutex);
  return state_->opens;
}

int EvdevStandInNode::refusals() const {
  std::lock_guard lock(registryMutex);
  return state_->refusals;
}

bool EvdevStandInNode::grabbed() const {
  std::lock_guard lock(registryMutex);
  return state_->grabbed;
}

}  // namespace vornic::testing
