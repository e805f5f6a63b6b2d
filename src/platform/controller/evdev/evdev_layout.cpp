#include "platform/controller/evdev/evdev_layout.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

#include "platform/controller/axis_mapping.h"

namespace vornic::platform::evdev {

namespace {

static_assert(kKeyCodes == KEY_CNT && kAbsoluteCodes == ABS_CNT);

constexpr int kHatPairs = 4;  // ABS_HAT0X/Y .. ABS_HAT3X/Y

// Whether a hat pair is a digital hat: both present axes span -1..1, or both
// carry no fuzz, flat or resolution. An analog pair stays two axes.
bool looksDigital(const Capabilities& caps, int pair) {
  const int x = ABS_HAT0X + 2 * pair;
  const AbsoluteAxis* axes[2] = {caps.hasAbsolute[x] ? &caps.absolute[x] : nullptr,
                                 caps.hasAbsolute[x + 1] ? &caps.absolute[x + 1] : nullptr};
  if (axes[0] == nullptr && axes[1] == nullptr) return false;
  bool unitRange = true;
  bool bare = true;
  for (const AbsoluteAxis* axis : axes) {
    if (axis == nullptr) continue;
    unitRange = unitRange && axis->minimum == -1 && axis->maximum == 1;
    bare = bare && axis->fuzz == 0 && axis->flat == 0 && axis->resolution == 0;
  }
  return unitRange || bare;
}

int hatPairOf(int code) { return code >= ABS_HAT0X && code <= ABS_HAT3Y ? (code - ABS_HAT0X) / 2 : -1; }

}  // namespace

bool isController(const Capabilities& caps) {
  if (caps.accelerometer) return false;
  if (!caps.hasAbsolute[ABS_X] || !caps.hasAbsolute[ABS_Y]) return false;
  if (caps.keys[BTN_TRIGGER] || caps.keys[BTN_A] || caps.keys[BTN_1]) return true;
  for (int code : {ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER, ABS_WHEEL, ABS_GAS, ABS_BRAKE}) {
    if (caps.hasAbsolute[code]) return true;
  }
  return false;
}

Layout layoutOf(const Capabilities& caps) {
  Layout layout;
  layout.buttonOf.fill(-1);
  layout.axisOf.fill(-1);
  layout.hatOf.fill(-1);
  // KEY_MAX itself is never a button: the scan stops below it.
  auto addButton = [&layout](int code) {
    layout.buttonOf[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(layout.buttonCodes.size());
    layout.buttonCodes.push_back(static_cast<std::uint16_t>(code));
  };
  for (int code = BTN_JOYSTICK; code < KEY_MAX; ++code) {
    if (caps.keys[static_cast<std::size_t>(code)]) addButton(code);
  }
  for (int code = 0; code < BTN_JOYSTICK; ++code) {
    if (caps.keys[static_cast<std::size_t>(code)]) addButton(code);
  }
  for (int pair = 0; pair < kHatPairs; ++pair) {
    if (looksDigital(caps, pair)) layout.hatOf[static_cast<std::size_t>(pair)] = static_cast<std::int8_t>(layout.hatCount++);
  }
  // Only the hat pairs taken as hats are skipped here, whatever their codes' neighbours.
  for (int code = 0; code < ABS_MAX; ++code) {
    if (!caps.hasAbsolute[static_cast<std::size_t>(code)]) continue;
    const int pair = hatPairOf(code);
    if (pair >= 0 && layout.hatOf[static_cast<std::size_t>(pair)] >= 0) continue;
    layout.axisOf[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(layout.axisCodes.size());
    layout.axisCodes.push_back(static_cast<std::uint16_t>(code));
    layout.axisRanges.push_back(caps.absolute[static_cast<std::size_t>(code)]);
  }
  return layout;
}

std::int16_t scaleAxis(const AbsoluteAxis& range, std::int32_t value) {
  constexpr int kLowest = axis::kSdlAxisLowest;
  constexpr int kHighest = axis::kSdlAxisHighest;
  int scaled = value;
  if (range.minimum != range.maximum) {
    // In single precision, as the numbers saved with this program were made: a
    // value on a rounding edge lands where it always did.
    const float scale = static_cast<float>(kHighest - kLowest) / static_cast<float>(range.maximum - range.minimum);
    scaled = static_cast<int>(std::floor(static_cast<float>(value - range.minimum) * scale +
                                         static_cast<float>(kLowest) + 0.5f));
  }
  if (scaled < kLowest) return static_cast<std::int16_t>(kLowest);
  if (scaled > kHighest) return static_cast<std::int16_t>(kHighest);
  return static_cast<std::int16_t>(scaled);
}

ReadingState::ReadingState(const Layout& layout) : layout_(layout), axes_(layout.axisCodes.size(), 0) {}

void ReadingState::reset(const Capabilities& caps, const std::array<bool, kKeyCodes>& pressed) {
  for (std::size_t i = 0; i < layout_.axisCodes.size(); ++i) setAxis(layout_.axisCodes[i], caps.absolute[layout_.axisCodes[i]].value);
  for (int pair = 0; pair < kHatPairs; ++pair) {
    if (layout_.hatOf[static_cast<std::size_t>(pair)] < 0) continue;
    Hat& hat = hats_[static_cast<std::size_t>(pair)];
    for (int which = 0; which < 2; ++which) {
      const int code = ABS_HAT0X + 2 * pair + which;
      if (caps.hasAbsolute[static_cast<std::size_t>(code)]) {
        hat.minimum[static_cast<std::size_t>(which)] = caps.absolute[static_cast<std::size_t>(code)].minimum;
        hat.maximum[static_cast<std::size_t>(which)] = caps.absolute[static_cast<std::size_t>(code)].maximum;
        setHat(pair, which, caps.absolute[static_cast<std::size_t>(code)].value);
      }
    }
  }
  buttons_ = 0;
  for (std::size_t i = 0; i < layout_.buttonCodes.size(); ++i) {
    if (pressed[layout_.buttonCodes[i]]) buttons_ |= axis::buttonBit(static_cast<int>(i));
  }
}

void ReadingState::setAxis(int code, std::int32_t value) {
  const int index = layout_.axisOf[static_cast<std::size_t>(code)];
  axes_[static_cast<std::size_t>(index)] = scaleAxis(layout_.axisRanges[static_cast<std::size_t>(index)], value);
}

void ReadingState::setHat(int pair, int which, std::int32_t value) {
  // A third of the way out counts as pressed, so that an analog axis taken for
  // a hat does not twitch; the range widens to whatever the device reports.
  Hat& hat = hats_[static_cast<std::size_t>(pair)];
  const auto w = static_cast<std::size_t>(which);
  std::uint8_t position = 1;
  if (value < 0) {
    if (value <= hat.minimum[w]) {
      hat.minimum[w] = value;
      position = 0;
    } else {
      position = value < hat.minimum[w] / 3 ? 0 : 1;
    }
  } else if (value > 0) {
    if (value >= hat.maximum[w]) {
      hat.maximum[w] = value;
      position = 2;
    } else {
      position = value > hat.maximum[w] / 3 ? 2 : 1;
    }
  }
  hat.position[w] = position;
}

bool ReadingState::apply(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (type == EV_KEY && code < kKeyCodes) {
    const int index = layout_.buttonOf[code];
    const std::uint32_t bit = axis::buttonBit(index);
    if (bit == 0) return false;
    const std::uint32_t before = buttons_;
    // Autorepeat (2) holds the button as a press does.
    buttons_ = value != 0 ? buttons_ | bit : buttons_ & ~bit;
    return buttons_ != before;
  }
  if (type != EV_ABS || code >= kAbsoluteCodes) return false;
  if (layout_.axisOf[code] >= 0) {
    const std::size_t index = static_cast<std::size_t>(layout_.axisOf[code]);
    const std::int16_t before = axes_[index];
    setAxis(code, value);
    return axes_[index] != before;
  }
  const int pair = hatPairOf(code);
  if (pair < 0 || layout_.hatOf[static_cast<std::size_t>(pair)] < 0) return false;
  const Hat before = hats_[static_cast<std::size_t>(pair)];
  setHat(pair, (code - ABS_HAT0X) % 2, value);
  return hats_[static_cast<std::size_t>(pair)].position != before.position;
}

std::uint8_t ReadingState::hat(int index) const {
  for (int pair = 0; pair < kHatPairs; ++pair) {
    if (layout_.hatOf[static_cast<std::size_t>(pair)] != index) continue;
    const auto& position = hats_[static_cast<std::size_t>(pair)].position;
    std::uint8_t bits = 0;
    if (position[0] == 0) bits |= axis::kHatLeft;
    if (position[0] == 2) bits |= axis::kHatRight;
    if (position[1] == 0) bits |= axis::kHatUp;
    if (position[1] == 2) bits |= axis::kHatDown;
    return bits;
  }
  return 0;
}

ControllerReading ReadingState::reading() const {
  axis::RawReading raw;
  raw.numAxes = static_cast<int>(std::min<std::size_t>(axes_.size(), 3));
  for (int i = 0; i < raw.numAxes; ++i) raw.axes[i] = axes_[static_cast<std::size_t>(i)];
  for (int i = 0; i < layout_.hatCount; ++i) raw.hats |= hat(i);
  raw.buttons = buttons_;
  ControllerReading reading = axis::mapReading(raw);
  // The second stick by its codes, wherever they fall in the numbering (the
  // fourth and fifth axes on an xpad-like pad): a fixed place would take a
  // flight stick's throttle or a wheel's brake, which rests at its end, for one.
  const auto secondStick = [this](int code) {
    const int index = layout_.axisOf[static_cast<std::size_t>(code)];
    return index < 0 ? kAxisCentre : axis::mapAxis(axes_[static_cast<std::size_t>(index)]);
  };
  reading.rx = secondStick(ABS_RX);
  reading.ry = secondStick(ABS_RY);
  return reading;
}

}  // namespace vornic::platform::evdev
