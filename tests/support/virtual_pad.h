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
 public:
  PadWithDeviceNode(VirtualPad& pad, StandInDeviceNode& node) : pad_(pad), node_(node) {}
  void axis(int which, Sint16 value) {
    pad_.axis(which, value);
    node_.sendEvent();
  }
  void button(int which, bool down) {
    pad_.button(which, down);
    node_.sendEvent();
  }
  void centre() {
    pad_.centre();
    node_.sendEvent();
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
