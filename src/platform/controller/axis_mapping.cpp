#include "platform/controller/axis_mapping.h"

namespace vornic::platform::axis {

namespace {

// Inputs between the two dead zones, on one side of the centre.
constexpr std::int64_t kLiveSpan = kOuterDeadZone - kInnerDeadZone;

// Spreads depth (0 < depth < kLiveSpan) over 1..width-1, rounding to nearest, so
// that the live band meets both dead zones without a gap and never reaches their
// values itself.
std::uint32_t spread(std::int64_t depth, std::uint32_t width) {
  return static_cast<std::uint32_t>((depth * width + kLiveSpan / 2) / kLiveSpan);
}

}  // namespace

std::uint32_t mapAxis(std::int16_t value) {
  const int v = value;
  if (v >= kOuterDeadZone) return kAxisMax;
  if (v <= -kOuterDeadZone) return kAxisMin;
  if (v > kInnerDeadZone) return kAxisCentre + spread(v - kInnerDeadZone, kAxisMax - kAxisCentre);
  if (v < -kInnerDeadZone) return kAxisCentre - spread(-v - kInnerDeadZone, kAxisCentre - kAxisMin);
  return kAxisCentre;
}

namespace {

std::uint32_t hatOver(std::uint8_t hat, std::uint8_t towardsMin, std::uint8_t towardsMax,
                      std::uint32_t stick) {
  const bool low = (hat & towardsMin) != 0;
  const bool high = (hat & towardsMax) != 0;
  if (low == high) return stick;
  return low ? kAxisMin : kAxisMax;
}

}  // namespace

std::uint32_t hatOverX(std::uint8_t hat, std::uint32_t stickX) {
  return hatOver(hat, kHatLeft, kHatRight, stickX);
}

std::uint32_t hatOverY(std::uint8_t hat, std::uint32_t stickY) {
  return hatOver(hat, kHatUp, kHatDown, stickY);
}

std::uint32_t buttonBit(int index) {
  if (index < 0 || index >= kMaxButtons) return 0;
  return std::uint32_t{1} << index;
}

ControllerReading mapReading(const RawReading& raw) {
  auto axisOrCentre = [&raw](int i) { return i < raw.numAxes ? mapAxis(raw.axes[i]) : kAxisCentre; };
  ControllerReading info;
  info.x = hatOverX(raw.hats, axisOrCentre(0));
  info.y = hatOverY(raw.hats, axisOrCentre(1));
  info.z = axisOrCentre(2);
  info.buttons = raw.buttons;
  return info;
}

std::size_t utf8PrefixLength(std::string_view name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return name.size();
  // The first byte left out must start a character; walk back over continuation
  // bytes (10xxxxxx), at most the three that one character can have.
  std::size_t cut = maxBytes;
  for (int back = 0; back < 3 && cut > 0; ++back) {
    if ((static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80) break;
    --cut;
  }
  if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) return maxBytes;  // not UTF-8: cut by bytes
  return cut;
}

}  // namespace vornic::platform::axis
