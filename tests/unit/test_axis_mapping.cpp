// A reading on SDL's axis range, which the evdev service scales to, on the old joystick scale: dead zones, hats, buttons, names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/controller/axis_mapping.h"
#include "support/case_names.h"

namespace vornic::platform::axis {
namespace {
using vornic::testing::NamedByWhat;

constexpr std::uint32_t C = kAxisCentre;

// ---- one axis -------------------------------------------------------------

struct AxisCase {
  const char* what;
  // Wider than the int16_t that mapAxis takes, so rows can compute values such as -kInnerDeadZone
  // - 1; each of them still fits when the test narrows it.
  int input;
  std::uint32_t lowest;  // the reading must lie in [lowest, highest]
  std::uint32_t highest;
};
// Cases print as their description, not as raw bytes.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.what; }

class SdlAxisMapping : public ::testing::TestWithParam<AxisCase> {};

TEST_P(SdlAxisMapping, ReadsOnTheOldScale) {
  const AxisCase& c = GetParam();
  const std::uint32_t got = mapAxis(static_cast<std::int16_t>(c.input));
  EXPECT_GE(got, c.lowest) << c.what << ": input " << c.input;
  EXPECT_LE(got, c.highest) << c.what << ": input " << c.input;
}

// Where both bounds are equal the reading is exact. The edges belong to the dead zones:
// kInnerDeadZone itself still reads C and the next input C + 1, while kOuterDeadZone already reads
// kAxisMax. The half-way bounds mirror each other: 45000 + 20500 and 51500 + 14000 both make
// 65500.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlAxisMapping,
    ::testing::Values(
        AxisCase{"rest", 0, C, C},
        AxisCase{"noise above rest", 1, C, C},
        AxisCase{"noise below rest", -1, C, C},
        AxisCase{"a sloppy stick at rest", 1500, C, C},
        AxisCase{"a sloppy stick at rest, other side", -1500, C, C},
        AxisCase{"edge of the inner dead zone", kInnerDeadZone, C, C},
        AxisCase{"edge of the inner dead zone, below", -kInnerDeadZone, C, C},
        AxisCase{"just past the inner dead zone", kInnerDeadZone + 1, C + 1, C + 1},
        AxisCase{"just past the inner dead zone, below", -kInnerDeadZone - 1, C - 1, C - 1},
        // Half way is a little under half of the live band: roughly linear.
        AxisCase{"half way right", 16384, 45000, 51500},
        AxisCase{"half way left", -16384, 14000, 20500},
        AxisCase{"just short of the outer dead zone", kOuterDeadZone - 1, kAxisMax - 2, kAxisMax - 1},
        AxisCase{"just short of the outer dead zone, below", -kOuterDeadZone + 1, kAxisMin + 1,
                 kAxisMin + 2},
        AxisCase{"edge of the outer dead zone", kOuterDeadZone, kAxisMax, kAxisMax},
        AxisCase{"edge of the outer dead zone, below", -kOuterDeadZone, kAxisMin, kAxisMin},
        AxisCase{"a worn stick at its end stop", 31800, kAxisMax, kAxisMax},
        AxisCase{"a worn stick at its end stop, other side", -31800, kAxisMin, kAxisMin},
        AxisCase{"highest SDL value", kSdlAxisHighest, kAxisMax, kAxisMax},
        AxisCase{"lowest SDL value", kSdlAxisLowest, kAxisMin, kAxisMin}),
    NamedByWhat{});

// Every input, in rising order: the reading never goes back, never jumps by more
// than the scale ratio allows, and the live band between the dead zones never
// produces a dead-zone value (which a caller would take for rest or full).
TEST(SdlAxisMappingExhaustive, RisesWithoutJumpsOverTheWholeRange) {
  // The lowest input is read before the loop, so that each later one has a neighbour to be
  // compared with.
  std::uint32_t previous = mapAxis(static_cast<std::int16_t>(kSdlAxisLowest));
  EXPECT_EQ(previous, kAxisMin);
  std::uint32_t largestStep = 0;
  // An int, since a 16-bit counter could never pass kSdlAxisHighest and the loop would not end.
  for (int v = kSdlAxisLowest + 1; v <= kSdlAxisHighest; ++v) {
    const std::uint32_t got = mapAxis(static_cast<std::int16_t>(v));
    // ASSERT, not EXPECT: the unsigned subtraction after it would wrap to a huge step if the
    // reading went back.
    ASSERT_GE(got, previous) << "goes back at input " << v;
    largestStep = std::max(largestStep, got - previous);
    // Strict comparisons, as the edge values are dead-zone inputs and rightly read as C or an
    // extreme.
    const bool live = (v > kInnerDeadZone && v < kOuterDeadZone) ||
                      (v < -kInnerDeadZone && v > -kOuterDeadZone);
    if (live) {
      ASSERT_NE(got, C) << "input " << v;
      ASSERT_NE(got, kAxisMin) << "input " << v;
      ASSERT_NE(got, kAxisMax) << "input " << v;
    }
    previous = got;
  }
  EXPECT_EQ(previous, kAxisMax);
  // 65535 readings over fewer live inputs: two per step at most, never a gap.
  EXPECT_LE(largestStep, 2u);
}

// ---- a whole reading: hats over sticks, third axis, buttons ---------------

RawReading sticks(int numAxes, std::int16_t x, std::int16_t y, std::int16_t z = 0) {
  // All three axes are filled whatever numAxes says, which is how the tables put values on axes
  // that are not reported. Hats and buttons keep their initial state, and the tables count on that
  // being none.
  RawReading raw;
  raw.numAxes = numAxes;
  raw.axes[0] = x;
  raw.axes[1] = y;
  raw.axes[2] = z;
  return raw;
}

struct HatCase {
  const char* what;
  RawReading raw;
  std::uint32_t x;
  std::uint32_t y;
};
void PrintTo(const HatCase& c, std::ostream* os) { *os << c.what; }

class SdlHatMapping : public ::testing::TestWithParam<HatCase> {};

TEST_P(SdlHatMapping, HatIsAFullDeflectionThatWinsOverTheStick) {
  const HatCase& c = GetParam();
  const ControllerReading got = mapReading(c.raw);
  EXPECT_EQ(got.x, c.x) << c.what;
  EXPECT_EQ(got.y, c.y) << c.what;
}

// The reading comes in by value and goes back changed, so the call can be wrapped around sticks()
// inside a table row.
RawReading withHat(RawReading raw, std::uint8_t hat) {
  raw.hats = hat;
  return raw;
}

// Each axis is settled by itself. With kHatUp alone y is kAxisMin, the top, while x stays with the
// stick at mapAxis(20000). Left and right together say nothing about x, so the stick at -20000 is
// read instead of the centre. A hat works with numAxes 0 too.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlHatMapping,
    ::testing::Values(
        HatCase{"hat centred: the stick speaks", withHat(sticks(2, 32767, -32768), 0), kAxisMax, kAxisMin},
        HatCase{"left against a stick held right", withHat(sticks(2, 32767, 0), kHatLeft), kAxisMin, C},
        HatCase{"right against a stick held left", withHat(sticks(2, -32768, 0), kHatRight), kAxisMax, C},
        HatCase{"up against a stick held down", withHat(sticks(2, 0, 32767), kHatUp), C, kAxisMin},
        HatCase{"down against a stick held up", withHat(sticks(2, 0, -32768), kHatDown), C, kAxisMax},
        HatCase{"left-up diagonal", withHat(sticks(2, 0, 0), kHatLeft | kHatUp), kAxisMin, kAxisMin},
        HatCase{"right-down diagonal", withHat(sticks(2, 0, 0), kHatRight | kHatDown), kAxisMax, kAxisMax},
        HatCase{"up leaves x to the stick", withHat(sticks(2, 20000, 0), kHatUp), mapAxis(20000), kAxisMin},
        HatCase{"left and right together cancel",
                withHat(sticks(2, -20000, 0), kHatLeft | kHatRight), mapAxis(-20000), C},
        HatCase{"hat on a pad without sticks", withHat(sticks(0, 0, 0), kHatRight), kAxisMax, C}),
    NamedByWhat{});

struct AxesCase {
  const char* what;
  RawReading raw;
  ControllerReading expected;
};
void PrintTo(const AxesCase& c, std::ostream* os) { *os << c.what; }

class SdlReadingMapping : public ::testing::TestWithParam<AxesCase> {};

TEST_P(SdlReadingMapping, MissingAxesReadAsRest) {
  const AxesCase& c = GetParam();
  EXPECT_EQ(mapReading(c.raw), c.expected) << c.what;
}

RawReading withButtons(RawReading raw, std::uint32_t buttons) {
  raw.buttons = buttons;
  return raw;
}

// With one axis, y and z are given -32768 and must still come out as C; a mapping that ignored
// numAxes would make them kAxisMin. In 0x80000005 bits 0, 2 and 31 are set, so the top bit has to
// get through as well.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlReadingMapping,
    ::testing::Values(
        AxesCase{"three axes: z from the third", sticks(3, -32768, 32767, 32767),
                 ControllerReading{kAxisMin, kAxisMax, kAxisMax, 0}},
        // Only numAxes counts: what lies beyond it is not the controller's.
        AxesCase{"two axes: z at rest", sticks(2, -32768, 32767, -32768),
                 ControllerReading{kAxisMin, kAxisMax, C, 0}},
        AxesCase{"one axis: y and z at rest", sticks(1, 32767, -32768, -32768),
                 ControllerReading{kAxisMax, C, C, 0}},
        AxesCase{"no axes: all at rest", sticks(0, 32767, 32767, 32767), ControllerReading{C, C, C, 0}},
        AxesCase{"buttons pass through whole", withButtons(sticks(2, 0, 0), 0x80000005u),
                 ControllerReading{C, C, C, 0x80000005u}}),
    NamedByWhat{});

TEST(SdlButtonMapping, ButtonIndexIsItsBitAndButtonsPast31HaveNone) {
  struct Case {
    int index;
    std::uint32_t bit;
  };
  // Index 7 gives 1 << 7 = 0x80, and 31 gives the top bit of 32. From 32 on, and below 0, the
  // answer has to be 0 without shifting, since C++ leaves a shift by such an amount undefined.
  for (const Case& c : std::vector<Case>{{0, 0x1u}, {1, 0x2u}, {7, 0x80u}, {30, 0x40000000u},
                                         {31, 0x80000000u}, {32, 0u}, {33, 0u}, {1000, 0u}, {-1, 0u}}) {
    EXPECT_EQ(buttonBit(c.index), c.bit) << "button " << c.index;
  }
}

// ---- the product name in 31 bytes -----------------------------------------

struct NameCase {
  const char* what;
  std::string name;
  // In bytes, not characters: how much of the start of the name is kept.
  std::size_t length;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class SdlNameCut : public ::testing::TestWithParam<NameCase> {};

TEST_P(SdlNameCut, NeverEndsInHalfACharacter) {
  const NameCase& c = GetParam();
  EXPECT_EQ(utf8PrefixLength(c.name, 31), c.length) << c.what;
}

// Padding that sets the offset of the character after it. After 29 letters a two-byte character
// fills bytes 30 and 31 and stays; after 30 it would need byte 32, so the cut goes back to 30.
const std::string k30(30, 'a');
const std::string k29(29, 'a');

// A character that would cross the limit is left out whole: 29 + 3 = 32 cuts back to 29, and 28 +
// 4 = 32 to 28. With 31 letters before it the cut already falls between characters. Stray
// continuation bytes have no first byte to go back to, and the expected length is the full 31, not
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlNameCut,
    ::testing::Values(
        NameCase{"empty", "", 0},
        NameCase{"short", "Pad", 3},
        NameCase{"exactly 31 bytes", std::string(31, 'x'), 31},
        NameCase{"32 bytes of ASCII", std::string(32, 'x'), 31},
        NameCase{"two-byte character ending at byte 31", k29 + "\xC3\xA9" + "z", 31},
        NameCase{"two-byte character across the cut", k30 + "\xC3\xA9", 30},
        NameCase{"three-byte character across the cut", k29 + "\xE2\x82\xAC", 29},
        NameCase{"three-byte character, one byte over", k30 + "\xE2\x82\xAC", 30},
        NameCase{"four-byte character across the cut", k29 + "\xF0\x9F\x8E\xAE", 29},
        NameCase{"four-byte character, one byte over", std::string(28, 'a') + "\xF0\x9F\x8E\xAE", 28},
        NameCase{"four-byte character just after the cut", std::string(31, 'a') + "\xF0\x9F\x8E\xAE", 31},
        NameCase{"not UTF-8: a run of continuation bytes", std::string(40, '\x80'), 31}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::platform::axis
