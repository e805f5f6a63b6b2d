#pragma once
// SDL's own virtual joystick, as a controller for end-to-end tests and benchmarks.
// Attach it before the joystick service first enumerates, so that it gets an id.
// Setting its state is thread-safe: SDL takes its joystick lock.
#include <SDL.h>

#include "support/stand_in_device_node.h"

namespace vornic::testing {

class VirtualPad {
 public:
  explicit VirtualPad(const char* name, int buttons = 16);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return joystick_ != nullptr; }
  void axis(int which, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, which, value); }
  void button(int which, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, which, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void centre() {
    axis(0, 0);
    axis(1, 0);
  }
  // As if the cable were pulled.
  void unplug();

 private:
  bool initialised_ = false;
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// A virtual pad with a stand-in device node: every change of the pad is also an
// event of the node, as a real controller's node reports each change.
class PadWithDeviceNode {
  static constexpr std::uint16_t kKey = 1;
  static constexpr std::uint16_t kAbsolute = 3;
  static constexpr std::uint16_t kFirstButton = 0x120;

 public:
  PadWithDeviceNode(VirtualPad& pad, StandInDeviceNode& node) : pad_(pad), node_(node) {}
  // The records carry the change as a real node's would (EV_ABS, EV_KEY from
  // BTN_JOYSTICK on), for readers that look at them.
  void axis(int which, Sint16 value) {
    pad_.axis(which, value);
    node_.sendEvent({{kAbsolute, static_cast<std::uint16_t>(which), value}});
  }
  void button(int which, bool down) {
    pad_.button(which, down);
    node_.sendEvent({{kKey, static_cast<std::uint16_t>(kFirstButton + which), down ? 1 : 0}});
  }
  void centre() { stick(0, 0); }
  // Both axes in one report, as a node reports a stick that moved on both.
  void stick(Sint16 x, Sint16 y) {
    pad_.axis(0, x);
    pad_.axis(1, y);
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
