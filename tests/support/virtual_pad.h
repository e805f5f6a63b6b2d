#pragma once
// A controller for end-to-end tests and benchmarks: a stand-in evdev node
// (support/evdev_stand_in.h) shaped as a pad with two stick axes, a hat and
// buttons numbered from BTN_JOYSTICK, so that button n is bit n of a reading.
// Plug it before the joystick service starts to have it listed at once; one
// plugged later arrives as a new controller. Setting its state is thread-safe.
#include <cstdint>
#include <memory>

#include "support/evdev_stand_in.h"
#include "support/stand_in_device_node.h"

namespace vornic::testing {

// What a test prints when a pad does not start: a stand-in pad starts unless
// the folder for stand-ins could not be made.
inline const char* padFailure() { return "the folder for stand-in nodes could not be made"; }

class VirtualPad {
 public:
  explicit VirtualPad(const char* name, int buttons = 16);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return node_ != nullptr; }
  // Axis 0 is left and right, axis 1 up and down, on -32768..32767.
  void axis(int which, std::int16_t value);
  void button(int which, bool down);
  void centre() { stick(0, 0); }
  // Both axes in one report, as a node reports a stick that moved on both.
  void stick(std::int16_t x, std::int16_t y);
  // As if the cable were pulled.
  void unplug();

  // The node itself, for what only a node does (lose events, refuse to open).
  EvdevStandInNode* node() { return node_.get(); }

 private:
  std::unique_ptr<EvdevStandInNode> node_;
};

// A virtual pad with the device node of its own that tests name: the node's
// failures are the pad's, and each change of the pad is also a record of that
// node, for a reader of its own (the benchmarks' floors).
class PadWithDeviceNode {
  static constexpr std::uint16_t kKey = 1;
  static constexpr std::uint16_t kAbsolute = 3;
  static constexpr std::uint16_t kFirstButton = 0x120;

 public:
  PadWithDeviceNode(VirtualPad& pad, StandInDeviceNode& node) : pad_(pad), node_(node) { node_.attach(pad.node()); }
  ~PadWithDeviceNode() { node_.attach(nullptr); }
  PadWithDeviceNode(const PadWithDeviceNode&) = delete;
  PadWithDeviceNode& operator=(const PadWithDeviceNode&) = delete;
  void axis(int which, std::int16_t value) {
    pad_.axis(which, value);
    node_.sendEvent({{kAbsolute, static_cast<std::uint16_t>(which), value}});
  }
  void button(int which, bool down) {
    pad_.button(which, down);
    node_.sendEvent({{kKey, static_cast<std::uint16_t>(kFirstButton + which), down ? 1 : 0}});
  }
  void centre() { stick(0, 0); }
  void stick(std::int16_t x, std::int16_t y) {
    pad_.stick(x, y);
    node_.sendEvent({{kAbsolute, 0, x}, {kAbsolute, 1, y}});
  }
  void unplug() {
    pad_.unplug();
    node_.unplug();
  }

 private:
  VirtualPad& pad_;
  StandInDeviceNode& node_;
};

}  // namespace vornic::testing
