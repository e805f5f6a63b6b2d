#pragma once
// A stand-in for a controller's device node, for tests and benchmarks whose
// controller has no node of its own. Like a device node
// it gives every open file its own copy of each event: each open gets a socket of
// its own, and every event is written to all of them. Opened through its opener,
// so no file system is involved.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controller/joystick.h"

namespace vornic::testing {

class EvdevStandInNode;

// What one event record says, as an evdev event's type, code and value, for a
// reader that looks at them as a real node's reader does.
struct NodeRecord {
  std::uint16_t type = 0;
  std::uint16_t code = 0;
  std::int32_t value = 0;
};

// Opens a node for reading without blocking: a descriptor, or -1.
using DeviceOpener = std::function<int(const std::string& path)>;

class StandInDeviceNode {
 public:
  explicit StandInDeviceNode(std::string path) : path_(std::move(path)) {}
  ~StandInDeviceNode();
  StandInDeviceNode(const StandInDeviceNode&) = delete;
  StandInDeviceNode& operator=(const StandInDeviceNode&) = delete;

  const std::string& path() const { return path_; }
  // Opens this node (a new copy of the events); any other path as the system does.
  DeviceOpener opener();
  // Event records to every open copy, in one read's worth; without values, one
  // empty record. Safe from any thread.
  using Record = NodeRecord;
  void sendEvent(const std::vector<Record>& records);
  void sendEvent() { sendEvent({Record{}}); }
  // Every copy ends, as a node's reads fail when its device goes.
  void unplug();
  // The device has gone but the node is still named:
  // every copy ends, and opening the node fails with ENODEV, as the kernel's
  // does, until recover(), as if a device came back under that name.
  void failReads();
  void recover();
  bool plugged() const;
  int opens() const;
  // The evdev node whose failures these are too (a virtual pad's), or none.
  void attach(class EvdevStandInNode* node);

 private:
  int open();
  std::string path_;
  mutable std::mutex mutex_;
  std::vector<int> writers_;
  int opens_ = 0;
  bool plugged_ = true;
  bool failing_ = false;
  EvdevStandInNode* attached_ = nullptr;
};

// The inner service, with the stand-in named as the node of one controller id.
class ServiceWithDeviceNode final : public platform::JoystickService {
 public:
  ServiceWithDeviceNode(platform::JoystickService& inner, std::uint32_t id, StandInDeviceNode& node)
      : inner_(inner), id_(id), node_(node) {}
  platform::ReadStatus read(std::uint32_t id, platform::ControllerReading& reading) override {
    return inner_.read(id, reading);
  }
  std::optional<platform::ControllerInfo> info(std::uint32_t id) override { return inner_.info(id); }
  bool announcesNews() const override { return inner_.announcesNews(); }
  void setNewsListener(NewsListener listener) override { inner_.setNewsListener(std::move(listener)); }
  std::string devicePath(std::uint32_t id) override {
    if (id != id_) return inner_.devicePath(id);
    return node_.plugged() ? node_.path() : std::string();
  }

 private:
  platform::JoystickService& inner_;
  std::uint32_t id_;
  StandInDeviceNode& node_;
};

}  // namespace vornic::testing
