#pragma once
// How an SDL controller's reading lands on the old joystick scale. Pure code, no
// SDL types, so that the rules can be checked without a controller or SDL.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/controller/joystick.h"

namespace vornic::platform::axis {

// SDL's axis range.
inline constexpr int kSdlAxisLowest = -32768;
inline constexpr int kSdlAxisHighest = 32767;

// Within this distance of 0 (about 10% of the reach) the stick counts as at rest
// and reads exactly kAxisCentre: sticks never come back to exactly 0, and callers
// wait for exactly the centre value.
inline constexpr int kInnerDeadZone = kSdlAxisHighest / 10;
// From this distance on (about 95% of the reach) the stick counts as fully
// deflected and reads exactly kAxisMin or kAxisMax: worn sticks fall short of the
// end stop, and callers compare with the extreme values for equality.
inline constexpr int kOuterDeadZone = kSdlAxisHighest / 20 * 19;

// One SDL axis value on the old scale: rest → kAxisCentre, full deflection →
// kAxisMin/kAxisMax, linear and rising in between.
std::uint32_t mapAxis(std::int16_t value);

// Hat directions, bit for bit as SDL reports them (checked where SDL is used).
inline constexpr std::uint8_t kHatUp = 0x01;
inline constexpr std::uint8_t kHatRight = 0x02;
inline constexpr std::uint8_t kHatDown = 0x04;
inline constexpr std::uint8_t kHatLeft = 0x08;

// A pressed hat direction is a full deflection and wins over the stick; two
// opposite directions at once cancel and leave the stick's value.
std::uint32_t hatOverX(std::uint8_t hat, std::uint32_t stickX);
std::uint32_t hatOverY(std::uint8_t hat, std::uint32_t stickY);

// A reading's buttons field has room for this many buttons; higher ones are not reported.
inline constexpr int kMaxButtons = 32;
// The buttons bit of button index, 0 for an index that has no bit.
std::uint32_t buttonBit(int index);

// Everything that one read takes from a controller, already in SDL's terms.
struct RawReading {
  int numAxes = 0;               // how many of axes[] the controller has
  std::int16_t axes[3] = {};     // x, y and the third axis
  std::uint8_t hats = 0;         // the directions of all hats, or-ed together
  std::uint32_t buttons = 0;     // built with buttonBit
};

ControllerReading mapReading(const RawReading& raw);

// How many leading bytes of a UTF-8 name fit into maxBytes without ending in
// the middle of a character.
std::size_t utf8PrefixLength(std::string_view name, std::size_t maxBytes);

}  // namespace vornic::platform::axis
