#pragma once
// Controllers of several shapes, as their event nodes describe them: shared by the
// numbering tests, the stand-in node and the check against SDL's own numbering.
#include <linux/input-event-codes.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/controller/evdev/evdev_layout.h"

namespace vornic::testing {

struct EvdevDevice {
  const char* what;
  std::string name;
  std::vector<std::uint16_t> keys;
  std::vector<std::pair<std::uint16_t, platform::evdev::AbsoluteAxis>> axes;
  std::uint16_t vendor = 0x1209;  // pid.codes' test vendor: no driver claims it
  std::uint16_t product = 0x0001;

  platform::evdev::Capabilities capabilities() const {
    platform::evdev::Capabilities caps;
    for (std::uint16_t code : keys) caps.keys[code] = true;
    for (const auto& [code, range] : axes) {
      caps.hasAbsolute[code] = true;
      caps.absolute[code] = range;
    }
    return caps;
  }
};

namespace shapes {
using platform::evdev::AbsoluteAxis;
// value, minimum, maximum, fuzz, flat, resolution
inline constexpr AbsoluteAxis kStick16{0, -32768, 32767, 16, 128, 0};
inline constexpr AbsoluteAxis kTrigger8{0, 0, 255, 0, 0, 0};
inline constexpr AbsoluteAxis kHid8{128, 0, 255, 0, 15, 0};
inline constexpr AbsoluteAxis kTen{0, -512, 511, 4, 0, 0};
inline constexpr AbsoluteAxis kDigital{0, -1, 1, 0, 0, 0};
inline constexpr AbsoluteAxis kAnalogHat{0, -127, 127, 2, 8, 0};  // fuzz and flat: not a hat

inline EvdevDevice xpadLike() {
  return {"an xpad-like gamepad",
          "Generic X-Box pad",
          {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR},
          {{ABS_X, kStick16}, {ABS_Y, kStick16}, {ABS_Z, kTrigger8}, {ABS_RX, kStick16}, {ABS_RY, kStick16},
           {ABS_RZ, kTrigger8}, {ABS_HAT0X, kDigital}, {ABS_HAT0Y, kDigital}}};
}
inline EvdevDevice hidJoystick() {
  return {"a HID joystick with trigger to base 6 buttons",
          "HID Flight Stick",
          {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE, BTN_BASE, BTN_BASE2, BTN_BASE3,
           BTN_BASE4, BTN_BASE5, BTN_BASE6},
          {{ABS_X, kHid8}, {ABS_Y, kHid8}, {ABS_RZ, kHid8}, {ABS_THROTTLE, kHid8}, {ABS_HAT0X, kDigital},
           {ABS_HAT0Y, kDigital}}};
}
inline EvdevDevice keyCodePad() {
  // Media and system keys below BTN_JOYSTICK come after every joystick button.
  return {"a pad that reports keyboard codes too",
          "Media Pad",
          {KEY_BACK, KEY_HOMEPAGE, BTN_A, BTN_B, BTN_X, BTN_Y, KEY_VOLUMEUP, BTN_TRIGGER_HAPPY1},
          {{ABS_X, kStick16}, {ABS_Y, kStick16}}};
}
inline EvdevDevice tenBitPad() {
  return {"a pad with axes of -512 to 511",
          "Ten Bit Pad",
          {BTN_1, BTN_2, BTN_3, BTN_4},
          {{ABS_X, kTen}, {ABS_Y, kTen}, {ABS_Z, kTen}}};
}
inline EvdevDevice twoHats() {
  // Gas and brake sit below the hats' codes; both stay axes.
  return {"a wheel with two digital hats, gas and brake",
          "Two Hat Wheel",
          {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2},
          {{ABS_X, kHid8}, {ABS_Y, kHid8}, {ABS_GAS, kTrigger8}, {ABS_BRAKE, kTrigger8}, {ABS_HAT0X, kDigital},
           {ABS_HAT0Y, kDigital}, {ABS_HAT1X, kDigital}, {ABS_HAT1Y, kDigital}}};
}
inline EvdevDevice analogHat() {
  return {"a pad whose hat axes are analog",
          "Analog Hat Pad",
          {BTN_A, BTN_B},
          {{ABS_X, kStick16}, {ABS_Y, kStick16}, {ABS_HAT0X, kAnalogHat}, {ABS_HAT0Y, kAnalogHat}}};
}
inline EvdevDevice noYAxis() {
  return {"a pad with no Y axis",
          "No Y Pad",
          {BTN_A, BTN_B},
          {{ABS_X, kStick16}, {ABS_Z, kTrigger8}, {ABS_RX, kStick16}}};
}
inline EvdevDevice manyButtons() {
  // More buttons than a reading has bits for: the ones past 32 have none.
  EvdevDevice pad{"a pad with 40 buttons", "Forty Buttons", {BTN_A}, {{ABS_X, kStick16}, {ABS_Y, kStick16}}};
  for (std::uint16_t code = BTN_TRIGGER_HAPPY1; code < BTN_TRIGGER_HAPPY1 + 39; ++code) pad.keys.push_back(code);
  return pad;
}

inline std::vector<EvdevDevice> all() {
  return {xpadLike(), hidJoystick(), keyCodePad(), tenBitPad(), twoHats(), analogHat(), noYAxis(), manyButtons()};
}
}  // namespace shapes

}  // namespace vornic::testing
