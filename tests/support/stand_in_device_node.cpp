#include "support/stand_in_device_node.h"

#include "support/evdev_stand_in.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <array>
#include <cerrno>

namespace vornic::testing {

namespace {
// The size of one evdev event record on a 64-bit system.
constexpr std::size_t kEventRecordSize = 24;
}  // namespace

StandInDeviceNode::~StandInDeviceNode() { unplug(); }

DeviceOpener StandInDeviceNode::opener() {
  return [this](const std::string& path) {
    if (path == path_) return open();
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  };
}

int StandInDeviceNode::open() {
  std::lock_guard lock(mutex_);
  if (!plugged_) return -1;
  if (failing_) {
    errno = ENODEV;
    return -1;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  writers_.push_back(ends[1]);
  ++opens_;
  return ends[0];
}

void StandInDeviceNode::sendEvent(const std::vector<Record>& records) {
  // Laid out as struct input_event: the time (two 64-bit fields, left 0), then
  // type, code and value.
  std::vector<char> bytes(records.size() * kEventRecordSize, 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    char* at = bytes.data() + i * kEventRecordSize + 16;
    std::memcpy(at, &records[i].type, 2);
    std::memcpy(at + 2, &records[i].code, 2);
    std::memcpy(at + 4, &records[i].value, 4);
  }
  std::lock_guard lock(mutex_);
  for (int fd : writers_) {
    // A copy that is full or closed by its reader loses the event, as a lagging
    // reader of a device node does.
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
}

void StandInDeviceNode::attach(EvdevStandInNode* node) {
  std::lock_guard lock(mutex_);
  attached_ = node;
}

void StandInDeviceNode::unplug() {
  std::lock_guard lock(mutex_);
  if (attached_) attached_->unplug();
  for (int fd : writers_) ::close(fd);
  writers_.clear();
  plugged_ = false;
}

void StandInDeviceNode::failReads() {
  std::lock_guard lock(mutex_);
  if (attached_) attached_->failReads();
  for (int fd : writers_) ::close(fd);
  writers_.clear();
  failing_ = true;
}

void StandInDeviceNode::recover() {
  std::lock_guard lock(mutex_);
  if (attached_) attached_->recover();
  failing_ = false;
}

bool StandInDeviceNode::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

int StandInDeviceNode::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

}  // namespace vornic::testing
