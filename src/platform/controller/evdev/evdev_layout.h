#pragma once
// How an evdev controller's codes become the service's axes, hats and buttons, and
// how its events become a reading. Pure code: the numbering is the one the program
// has always used for a controller on Linux, so that a saved button code keeps
// naming the same button.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/controller/joystick.h"

namespace vornic::platform::evdev {

// What the device reports of one absolute axis (struct input_absinfo).
struct AbsoluteAxis {
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t fuzz = 0;
  std::int32_t flat = 0;
  std::int32_t resolution = 0;
};

inline constexpr int kKeyCodes = 0x300;      // KEY_CNT
inline constexpr int kAbsoluteCodes = 0x40;  // ABS_CNT

// The codes a device has, as its EVIOCGBIT and EVIOCGABS answers give them.
struct Capabilities {
  std::array<bool, kKeyCodes> keys{};
  std::array<bool, kAbsoluteCodes> hasAbsolute{};
  std::array<AbsoluteAxis, kAbsoluteCodes> absolute{};
  bool accelerometer = false;  // INPUT_PROP_ACCELEROMETER: a motion sensor
};

// Whether a device with these capabilities is a controller: two stick axes and a
// trigger, gamepad or numbered button, or a further joystick axis. Motion sensors
// are left out: their axes follow the controller's tilt, not a stick.
bool isController(const Capabilities& caps);

// The numbering of a controller's codes.
struct Layout {
  // Buttons: every key code from BTN_JOYSTICK up, ascending, then every one below.
  std::vector<std::uint16_t> buttonCodes;
  // Axes: every absolute code, ascending, except the hat pairs taken as hats.
  std::vector<std::uint16_t> axisCodes;
  int hatCount = 0;
  // Per code, its index among the buttons / axes, or -1.
  std::array<std::int16_t, kKeyCodes> buttonOf{};
  std::array<std::int16_t, kAbsoluteCodes> axisOf{};
  // Per hat pair (ABS_HAT0X..ABS_HAT3Y), its hat index, or -1.
  std::array<std::int8_t, 4> hatOf{};
  // Per axis index: the device's range, for the scale.
  std::vector<AbsoluteAxis> axisRanges;
};

Layout layoutOf(const Capabilities& caps);

// A controller's state in the service's terms: axes on -32768..32767, hats as
// direction bits, a bit per pressed button.
class ReadingState {
 public:
  explicit ReadingState(const Layout& layout);
  // Takes the device's state as a whole (at the open, and after events were lost).
  void reset(const Capabilities& caps, const std::array<bool, kKeyCodes>& pressed);
  // One event; true when the reading may have changed.
  bool apply(std::uint16_t type, std::uint16_t code, std::int32_t value);
  ControllerReading reading() const;

  std::int16_t axis(int index) const { return axes_[static_cast<std::size_t>(index)]; }
  std::uint8_t hat(int index) const;
  std::uint32_t buttons() const { return buttons_; }

 private:
  void setAxis(int code, std::int32_t value);
  void setHat(int pair, int which, std::int32_t value);
  const Layout& layout_;
  std::vector<std::int16_t> axes_;
  // Per hat pair: each axis's position 0 (towards min), 1 (rest), 2 (towards max),
  // and the range seen so far, which widens as the device reports further.
  struct Hat {
    std::array<std::uint8_t, 2> position{1, 1};
    std::array<std::int32_t, 2> minimum{-1, -1};
    std::array<std::int32_t, 2> maximum{1, 1};
  };
  std::array<Hat, 4> hats_{};
  std::uint32_t buttons_ = 0;
};

// A device value on -32768..32767 from its own range, rounded to nearest and
// clamped; a device whose range is a single value reports its value as it is.
std::int16_t scaleAxis(const AbsoluteAxis& range, std::int32_t value);

}  // namespace vornic::platform::evdev
