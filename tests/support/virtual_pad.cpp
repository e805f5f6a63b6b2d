#include "support/virtual_pad.h"

#include <linux/input-event-codes.h>

#include <string>

namespace vornic::testing {

namespace {

EvdevDevice padShape(const char* name, int buttons) {
  constexpr platform::evdev::AbsoluteAxis kStick{0, -32768, 32767, 0, 0, 0};
  EvdevDevice shape{"a virtual pad", name, {}, {{ABS_X, kStick}, {ABS_Y, kStick}, {ABS_HAT0X, shapes::kDigital},
                                                  {ABS_HAT0Y, shapes::kDigital}}};
  // Codes run on from BTN_JOYSTICK, 0x120, so button 3 is 0x123; button() counts the same way.
  for (int i = 0; i < buttons; ++i) shape.keys.push_back(static_cast<std::uint16_t>(BTN_JOYSTICK + i));
  // Without buttons it is still a controller by its capabilities.
  if (buttons == 0) shape.axes.emplace_back(ABS_RX, kStick);
  return shape;
}

}  // namespace

VirtualPad::VirtualPad(const char* name, int buttons)
    : node_(std::make_unique<EvdevStandInNode>(padShape(name, buttons))) {}

VirtualPad::~VirtualPad() = default;

void VirtualPad::axis(int which, std::int16_t value) {
  if (which < 0 || which > 1) return;  // the pad has two axes
  // ABS_Y follows ABS_X directly, so 1 selects it.
  node_->report({{EV_ABS, static_cast<std::uint16_t>(ABS_X + which), value}});
}

void VirtualPad::button(int which, bool down) {
  node_->report({{EV_KEY, static_cast<std::uint16_t>(BTN_JOYSTICK + which), down ? 1 : 0}});
}

void VirtualPad::stick(std::int16_t x, std::int16_t y) {
  node_->report({{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}});
}

void VirtualPad::unplug() { node_->unplug(); }

}  // namespace vornic::testing
