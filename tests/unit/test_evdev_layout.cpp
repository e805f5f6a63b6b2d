// An evdev controller's codes numbered as buttons, axes and hats, and its events
// turned into a reading.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/controller/evdev/evdev_layout.h"
#include "support/case_names.h"
#include "support/evdev_devices.h"

namespace vornic::platform::evdev {
namespace {
using testing::EvdevDevice;
using vornic::testing::NamedByWhat;
namespace shapes = vornic::testing::shapes;

// ---- numbering --------------------------------------------------------------

struct NumberingCase {
  // Printed by PrintTo when a case fails, so it says in words what the shape is there to show.
  const char* what;
  EvdevDevice device;
  // What isController must answer. False does not stop the numbering: the shape without a Y axis
  // is no controller, yet layoutOf still has to number its two buttons and three axes.
  bool controller;
  // Codes in number order: a code's position here is its button number, so the same codes in
  // another order fail the comparison.
  std::vector<std::uint16_t> buttons;
  std::vector<std::uint16_t> axes;
  // Counts hat pairs, not codes: ABS_HAT0X and ABS_HAT0Y together make one. The codes of a pair
  // counted here must be missing from axes.
  int hats;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.what; }

// Consecutive codes from first on: range(BTN_TRIGGER, 12) runs from BTN_TRIGGER to BTN_BASE6. The
// sum is an int, hence the cast back to 16 bits; a count of zero gives an empty list.
std::vector<std::uint16_t> range(std::uint16_t first, int count) {
  std::vector<std::uint16_t> codes;
  for (int i = 0; i < count; ++i) codes.push_back(static_cast<std::uint16_t>(first + i));
  return codes;
}

class EvdevNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(EvdevNumbering, NumbersButtonsAxesAndHatsAsSavedCodesExpect) {
  const NumberingCase& c = GetParam();
  const Capabilities caps = c.device.capabilities();
  EXPECT_EQ(isController(caps), c.controller);
  const Layout layout = layoutOf(caps);
  EXPECT_EQ(layout.buttonCodes, c.buttons);
  EXPECT_EQ(layout.axisCodes, c.axes);
  EXPECT_EQ(layout.hatCount, c.hats);
  // buttonOf is indexed by code and buttonCodes by number, and the two must be inverses. The loops
  // walk the layout that was returned, not the expected list, so they stay in bounds even after
  // the comparisons above have failed.
  for (std::size_t i = 0; i < layout.buttonCodes.size(); ++i) EXPECT_EQ(layout.buttonOf[layout.buttonCodes[i]], static_cast<int>(i));
  for (std::size_t i = 0; i < layout.axisCodes.size(); ++i) EXPECT_EQ(layout.axisOf[layout.axisCodes[i]], static_cast<int>(i));
}

// BTN_A is number 0 and BTN_TRIGGER_HAPPY1 number 1, so BTN_TRIGGER_HAPPY1 + 30 is number 31 and +
// 31 is number 32. The transcript about the 33rd button relies on these positions.
std::vector<std::uint16_t> fortyButtons() {
  std::vector<std::uint16_t> codes{BTN_A};
  for (std::uint16_t code : range(BTN_TRIGGER_HAPPY1, 39)) codes.push_back(code);
  return codes;
}

// Button order is not plain numeric order: KEY_BACK is a smaller code than BTN_A, yet it comes
// after the five BTN codes of its pad and is number 6. Axes are numbered without gaps, so where
// ABS_Y is missing ABS_Z moves up to number 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EvdevNumbering,
    ::testing::Values(
        NumberingCase{"xpad-like: gamepad buttons ascending, the hat pair is a hat", shapes::xpadLike(), true,
                      {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL,
                       BTN_THUMBR},
                      {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ},
                      1},
        NumberingCase{"HID joystick: trigger to base 6", shapes::hidJoystick(), true, range(BTN_TRIGGER, 12),
                      {ABS_X, ABS_Y, ABS_RZ, ABS_THROTTLE}, 1},
        NumberingCase{"keyboard codes come after every code from BTN_JOYSTICK up", shapes::keyCodePad(), true,
                      {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TRIGGER_HAPPY1, KEY_VOLUMEUP, KEY_BACK, KEY_HOMEPAGE},
                      {ABS_X, ABS_Y},
                      0},
        NumberingCase{"numbered buttons and ten-bit axes", shapes::tenBitPad(), true, range(BTN_1, 4),
                      {ABS_X, ABS_Y, ABS_Z}, 0},
        NumberingCase{"two digital hats leave gas and brake as axes", shapes::twoHats(), true,
                      {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2}, {ABS_X, ABS_Y, ABS_GAS, ABS_BRAKE}, 2},
        NumberingCase{"a hat pair with fuzz and flat stays two axes", shapes::analogHat(), true, {BTN_A, BTN_B},
                      {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y}, 0},
        NumberingCase{"no Y axis: not a controller by its capabilities, axes close up", shapes::noYAxis(), false,
                      {BTN_A, BTN_B}, {ABS_X, ABS_Z, ABS_RX}, 0},
        NumberingCase{"forty buttons are all numbered", shapes::manyButtons(), true, fortyButtons(),
                      {ABS_X, ABS_Y}, 0}),
    NamedByWhat{});

TEST(EvdevController, MotionSensorsAndPointersAreNotControllers) {
  // The same shape passes as a controller in the numbering cases, so the accelerometer flag alone
  // turns the answer here.
  Capabilities motion = shapes::xpadLike().capabilities();
  motion.accelerometer = true;
  EXPECT_FALSE(isController(motion)) << "a pad's motion-sensor node follows its tilt";

  Capabilities tablet{};
  tablet.hasAbsolute[ABS_X] = tablet.hasAbsolute[ABS_Y] = true;
  tablet.keys[BTN_TOUCH] = true;
  EXPECT_FALSE(isController(tablet)) << "two axes and a touch are a touch screen";
  // The touch key stays set, which shows that it does not rule a device out once an axis beyond X
  // and Y is there.
  tablet.hasAbsolute[ABS_THROTTLE] = true;
  EXPECT_TRUE(isController(tablet)) << "a further joystick axis makes it one";
}

// ---- the scale --------------------------------------------------------------

struct ScaleCase {
  const char* what;
  // The device's own limits, from which the scale is worked out; value is in the same raw units
  // and may lie outside them.
  AbsoluteAxis range;
  std::int32_t value;
  std::int16_t expected;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.what; }

class EvdevScale : public ::testing::TestWithParam<ScaleCase> {};

// The lowest raw value maps to -32768 and the highest to 32767. For -512..511 a raw 0 lies 512
// steps up of 1023: 512 * 65535 / 1023 - 32768 is about 31.5, which rounds to 32. A range whose
// minimum equals its maximum has no span to divide by, so there the value is passed through and
// merely clamped: 70000 gives 32767.
TEST_P(EvdevScale, ScalesFromTheDevicesOwnRange) {
  EXPECT_EQ(scaleAxis(GetParam().range, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, EvdevScale,
    ::testing::Values(ScaleCase{"0..255 lowest", shapes::kTrigger8, 0, -32768},
                      ScaleCase{"0..255 highest", shapes::kTrigger8, 255, 32767},
                      ScaleCase{"0..255 middle rounds to nearest", shapes::kTrigger8, 128, 128},
                      ScaleCase{"-512..511 rest", shapes::kTen, 0, 32},
                      ScaleCase{"-512..511 lowest", shapes::kTen, -512, -32768},
                      ScaleCase{"beyond the stated range is clamped", shapes::kTen, 900, 32767},
                      ScaleCase{"below the stated range is clamped", shapes::kTen, -900, -32768},
                      ScaleCase{"full 16-bit range is kept", shapes::kStick16, -1234, -1234},
                      ScaleCase{"a one-value range passes the value on, clamped",
                                AbsoluteAxis{0, 5, 5, 0, 0, 0}, 70000, 32767}),
    NamedByWhat{});

// ---- events → the reading -----------------------------------------------------

struct Event {
  std::uint16_t type;
  std::uint16_t code;
  // For EV_KEY 1 is a press, 0 a release and 2 a repeat; for EV_ABS it is the raw position in the
  // device's own range.
  std::int32_t value;
};

struct TranscriptCase {
  const char* what;
  EvdevDevice device;
  // Applied in order after a reset; an empty list checks the reading that the reset alone gives.
  std::vector<Event> events;
  // X, Y, Z and the button bits, then the second stick's two axes. Cases that list four values
  // leave those two at the defaults of ControllerReading.
  ControllerReading expected;
};
void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.what; }

class EvdevTranscript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(EvdevTranscript, EventsGiveTheReading) {
  const TranscriptCase& c = GetParam();
  const Capabilities caps = c.device.capabilities();
  const Layout layout = layoutOf(caps);
  ReadingState state(layout);
  // The axes start from the values in caps and no key is pressed. An axis without an event
  // therefore keeps its resting value, which for a trigger is its lowest, not the centre.
  state.reset(caps, {});
  for (const Event& e : c.events) state.apply(e.type, e.code, e.value);
  EXPECT_EQ(state.reading(), c.expected);
}

constexpr std::uint32_t C = kAxisCentre;
constexpr Event kSyn{EV_SYN, SYN_REPORT, 0};

// A button's number is its bit: BTN_TRIGGER is 0 and BTN_BASE6 is 11, giving 0x1 | 0x800 = 0x801.
// Number 32 has no place in 32 bits, so of the last two buttons pressed on the big pad just number
// 31 shows.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, EvdevTranscript,
    ::testing::Values(
        TranscriptCase{"at rest as opened", shapes::hidJoystick(), {}, {C, C, C, 0}},
        TranscriptCase{"ABS_X 255 is full right", shapes::hidJoystick(), {{EV_ABS, ABS_X, 255}, kSyn},
                       {kAxisMax, C, C, 0}},
        TranscriptCase{"ABS_Y 0 is full up, then back to 128 is rest", shapes::hidJoystick(),
                       {{EV_ABS, ABS_Y, 0}, kSyn, {EV_ABS, ABS_Y, 128}, kSyn}, {C, C, C, 0}},
        TranscriptCase{"the third axis is the third code, RZ here", shapes::hidJoystick(),
                       {{EV_ABS, ABS_RZ, 0}, {EV_ABS, ABS_THROTTLE, 255}, kSyn}, {C, C, kAxisMin, 0}},
        TranscriptCase{"trigger and base 6 are bits 0 and 11", shapes::hidJoystick(),
                       {{EV_KEY, BTN_TRIGGER, 1}, {EV_KEY, BTN_BASE6, 1}, kSyn}, {C, C, C, 0x801}},
        TranscriptCase{"a release clears its bit, a repeat holds it", shapes::hidJoystick(),
                       {{EV_KEY, BTN_TRIGGER, 1}, {EV_KEY, BTN_THUMB, 1}, kSyn, {EV_KEY, BTN_TRIGGER, 0},
                        {EV_KEY, BTN_THUMB, 2}, kSyn},
                       {C, C, C, 0x2}},
        TranscriptCase{"a hat press wins over the stick", shapes::xpadLike(),
                       {{EV_ABS, ABS_X, 20000}, {EV_ABS, ABS_HAT0X, -1}, {EV_ABS, ABS_HAT0Y, 1}, kSyn},
                       {kAxisMin, kAxisMax, kAxisMin, 0}},
        TranscriptCase{"ABS_RX and ABS_RY, the fourth and fifth axes, are the second stick", shapes::xpadLike(),
                       {{EV_ABS, ABS_RX, 32767}, {EV_ABS, ABS_RY, -32768}, {EV_ABS, ABS_RZ, 255}, kSyn},
                       {C, C, kAxisMin, 0, kAxisMax, kAxisMin}},
        TranscriptCase{"a flight stick's fourth axis, its throttle, is no second stick", shapes::hidJoystick(),
                       {{EV_ABS, ABS_THROTTLE, 255}, kSyn}, {C, C, C, 0}},
        TranscriptCase{"the second hat counts as the first does", shapes::twoHats(),
                       {{EV_ABS, ABS_HAT1Y, -1}, kSyn}, {C, kAxisMin, kAxisMin, 0}},
        TranscriptCase{"with no Y axis, the second axis reads as Y", shapes::noYAxis(),
                       {{EV_ABS, ABS_Z, 255}, kSyn}, {C, kAxisMax, C, 0}},
        TranscriptCase{"a keyboard code of a pad is a button after the joystick ones", shapes::keyCodePad(),
                       {{EV_KEY, KEY_BACK, 1}, kSyn}, {C, C, C, 1u << 6}},
        TranscriptCase{"the 33rd button has no bit", shapes::manyButtons(),
                       {{EV_KEY, BTN_TRIGGER_HAPPY1 + 31, 1}, {EV_KEY, BTN_TRIGGER_HAPPY1 + 30, 1}, kSyn},
                       {C, C, C, 1u << 31}},
        TranscriptCase{"codes the device does not have change nothing", shapes::tenBitPad(),
                       {{EV_KEY, BTN_A, 1}, {EV_ABS, ABS_RX, 511}, {EV_REL, REL_X, 5}, kSyn}, {C, C, C, 0}}),
    NamedByWhat{});

TEST(EvdevReadingState, ResetTakesTheDevicesStateWhole) {
  // As after lost events: what the device says now replaces what was applied.
  const EvdevDevice pad = shapes::xpadLike();
  // Not const, because the axis value is changed below. The layout made from it stays valid, as
  // the set of codes does not change.
  Capabilities caps = pad.capabilities();
  const Layout layout = layoutOf(caps);
  ReadingState state(layout);
  state.reset(caps, {});
  state.apply(EV_KEY, BTN_A, 1);
  state.apply(EV_KEY, BTN_B, 1);
  state.apply(EV_ABS, ABS_HAT0X, 1);
  // Indexed by key code, not by button number.
  std::array<bool, kKeyCodes> pressed{};
  pressed[BTN_B] = true;
  caps.absolute[ABS_X].value = -32768;
  // BTN_A and the hat get no release event, yet both must be gone. BTN_B is number 1, hence 0x2,
  // and X reads kAxisMin from the stick; a hat still held at 1 would have won with kAxisMax.
  state.reset(caps, pressed);
    // The trigger (ABS_Z, 0..255) rests at its lowest.
  EXPECT_EQ(state.reading(), (ControllerReading{kAxisMin, C, kAxisMin, 0x2}));
}

// The calls build on one another: each expected answer depends on the state the calls before it
// left, so their order matters. An event that repeats the stored value, or a SYN_REPORT, answers
// false.
TEST(EvdevReadingState, ApplySaysWhetherTheReadingMayHaveChanged) {
  const EvdevDevice pad = shapes::xpadLike();
  const Capabilities caps = pad.capabilities();
  const Layout layout = layoutOf(caps);
  ReadingState state(layout);
  state.reset(caps, {});
  EXPECT_TRUE(state.apply(EV_KEY, BTN_A, 1));
  EXPECT_FALSE(state.apply(EV_KEY, BTN_A, 2)) << "a repeat of a held button";
  EXPECT_FALSE(state.apply(EV_SYN, SYN_REPORT, 0));
  EXPECT_TRUE(state.apply(EV_ABS, ABS_RX, 100));
  EXPECT_FALSE(state.apply(EV_ABS, ABS_RX, 100));
  EXPECT_TRUE(state.apply(EV_ABS, ABS_HAT0Y, -1));
  EXPECT_FALSE(state.apply(EV_ABS, ABS_HAT0Y, -1));
}

}  // namespace
}  // namespace vornic::platform::evdev
