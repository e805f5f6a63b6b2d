#pragma once
// A stand-in for a controller's evdev node, for tests, benchmarks and the real
// program (preloaded). Its file is a plain file in a folder of stand-ins, so that
// the folder's watchers see it come and go; opening it gives a copy of its events
// of its own, as a device node does, and the ioctls that libevdev asks are
// answered from the device's shape and its current state. It can lose events as
// a full buffer does (SYN_DROPPED), refuse to open (EACCES) and go (ENODEV).
#include <cstdint>
#include <string>
#include <vector>

#include "support/evdev_devices.h"
#include "support/stand_in_device_node.h"

namespace vornic::testing {

// The folder where stand-in nodes are made in this process. The joystick service
// made by platform::makeJoystickService() looks there (VORNIC_INPUT_DIR is set to
// it before main), so that a test never sees the machine's own devices.
const std::string& standInInputFolder();

// One event as the node reports it: type, code and value.
using NodeEvent = NodeRecord;

class EvdevStandInNode {
 public:
  // Makes the node eventN in folder, N the lowest number free there.
  explicit EvdevStandInNode(EvdevDevice shape, const std::string& folder = standInInputFolder());
  ~EvdevStandInNode();
  EvdevStandInNode(const EvdevStandInNode&) = delete;
  EvdevStandInNode& operator=(const EvdevStandInNode&) = delete;

  const std::string& path() const;
  // One report: the events, then SYN_REPORT, to every open copy. Any thread.
  void report(const std::vector<NodeEvent>& events);
  // The events happen, but every copy's buffer overflows: what it held is lost
  // and it reads SYN_DROPPED next, as the kernel's evdev does.
  void lose(const std::vector<NodeEvent>& events);
  // The device goes: reads of every copy fail with ENODEV, opens too, and the
  // node's file is removed.
  void unplug();
  bool plugged() const;
  // The device fails while its node stays: reads and opens fail with ENODEV
  // until recover(), as if a device came back under that name (its file's
  // attributes change, so that its watchers look again).
  void failReads();
  void recover();
  // Opens fail with EACCES until allow(), which changes the file's mode as a
  // udev ACL does, so that its watchers hear of it.
  void refuse();
  void allow();
  // How often it was opened, and whether anyone grabbed it (EVIOCGRAB).
  int opens() const;
  int refusals() const;  // opens answered with EACCES
  bool grabbed() const;

  struct State;

 private:
  State* state_;
};

}  // namespace vornic::testing
