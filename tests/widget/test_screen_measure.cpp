// Measuring one axis of the screen: twips and twips per pixel, each rounded half
// to even, divided as whole numbers, and held in 16 bits.
#include <gtest/gtest.h>

#include <optional>

#include "app/screen.h"
#include "support/case_names.h"

namespace vornic::app {
namespace {
using vornic::testing::NamedByWhat;

// One row holds the two inputs as they stand before rounding, and the pixels expected from them.
// An empty pixels means there is no valid count: the result does not fit 16 bits, or the divisor
// rounds to zero.
struct MeasureCase {
  const char* what;
  double twips;
  double twipsPerPixel;
  std::optional<std::int16_t> pixels;
};

class ScreenAxis : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ScreenAxis, MeasuresAsWholeNumbers) {
  // Both sides compare as optionals, so a row passes when both are empty or both hold the same
  // number. An empty result never equals 0.
  EXPECT_EQ(measureScreenAxis(GetParam().twips, GetParam().twipsPerPixel), GetParam().pixels);
}

// The inputs are rounded before the division, not after. 45 over 15.5 becomes 45 over 16 and gives
// 2, where a divisor of 15 would give 3. 15359 over 15 leaves 14, which is cut off, and gives
// 1023. A divisor of 0.4 rounds to 0, so it has to yield an empty result. Both 16-bit limits are
// tried on each side.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenAxis,
    ::testing::Values(MeasureCase{"1024 wide at 96 dpi", 1024 * 15.0, 15.0, 1024},
                      MeasureCase{"768 high at 96 dpi", 768 * 15.0, 15.0, 768},
                      MeasureCase{"1920 wide at 120 dpi", 1920 * 12.0, 12.0, 1920},
                      MeasureCase{"the remainder is dropped", 15359.0, 15.0, 1023},
                      MeasureCase{"14.5 twips per pixel round to 14", 30.0, 14.5, 2},
                      MeasureCase{"15.5 twips per pixel round to 16", 45.0, 15.5, 2},
                      MeasureCase{"15.5 twips round to 16", 15.5, 1.0, 16},
                      MeasureCase{"14.5 twips round to 14", 14.5, 1.0, 14},
                      MeasureCase{"the largest that fits", 32767 * 15.0, 15.0, 32767},
                      MeasureCase{"one more does not fit", 32768 * 15.0, 15.0, std::nullopt},
                      MeasureCase{"the most negative that fits", -32768 * 15.0, 15.0, -32768},
                      MeasureCase{"one less does not fit", -32769 * 15.0, 15.0, std::nullopt},
                      MeasureCase{"rounds to no twips per pixel", 1024 * 15.0, 0.4, std::nullopt},
                      MeasureCase{"far too large", 1e300, 15.0, std::nullopt}),
    NamedByWhat{});

// The screen in device pixels: Qt's rounded logical size times the ratio, or the
// display server's exact figure where that is the same screen.
struct DeviceCase {
  const char* what;
  PixelSize logical;
  double ratio;
  // Empty when the display server gives no figure, which leaves only the rounded product to go by.
  std::optional<PixelSize> server;
  PixelSize device;
};

class DevicePixels : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DevicePixels, AreThePointersPixels) {
  EXPECT_EQ(devicePixelSize(GetParam().logical, GetParam().ratio, GetParam().server), GetParam().device);
}

// 683 times 1.5 is 1024.5, which rounds to the even 1024. A server width of 1025 is near enough to
// that product to replace it. A server width of 3840 against a product of 1920 is not the same
// screen, so the product stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePixels,
    ::testing::Values(
        DeviceCase{"unscaled", {1024, 768}, 1.0, PixelSize{1024, 768}, {1024, 768}},
        DeviceCase{"150 percent of a 1024 screen", {683, 512}, 1.5, PixelSize{1024, 768}, {1024, 768}},
        DeviceCase{"150 percent of a 1025 screen, which the product misses", {683, 512}, 1.5,
                   PixelSize{1025, 768}, {1025, 768}},
        DeviceCase{"150 percent of a 1366 screen", {911, 512}, 1.5, PixelSize{1366, 768}, {1366, 768}},
        DeviceCase{"200 percent", {960, 540}, 2.0, PixelSize{1920, 1080}, {1920, 1080}},
        DeviceCase{"no server figure: the product, a half to even", {683, 512}, 1.5, std::nullopt,
                   {1024, 768}},
        DeviceCase{"the server's screen spans two monitors: the primary one counts", {1920, 1080}, 1.0,
                   PixelSize{3840, 1080}, {1920, 1080}},
        DeviceCase{"a scaled primary beside another monitor", {1280, 720}, 1.5, PixelSize{3840, 1080},
                   {1920, 1080}}),
    NamedByWhat{});

struct PerPixelCase {
  const char* what;
  double logicalDpi;
  double ratio;
  int twips;
};

class TwipsPerPixel : public ::testing::TestWithParam<PerPixelCase> {};

TEST_P(TwipsPerPixel, IsAWholeNumberPerDevicePixel) {
  EXPECT_EQ(twipsPerDevicePixel(GetParam().logicalDpi, GetParam().ratio), GetParam().twips);
}

// An inch is 1440 twips, so the figure is 1440 over dpi times ratio, rounded. 96 times 1.5 is 144
// and gives 10; 1440 over 110 is about 13.09 and gives 13. A dpi or ratio of zero gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, TwipsPerPixel,
                         ::testing::Values(PerPixelCase{"96 dpi", 96, 1.0, 15},
                                           PerPixelCase{"96 logical dpi at 150 percent", 96, 1.5, 10},
                                           PerPixelCase{"120 dpi", 120, 1.0, 12},
                                           PerPixelCase{"110 dpi rounds to 13", 110, 1.0, 13},
                                           PerPixelCase{"no dpi", 0, 1.0, 0},
                                           PerPixelCase{"no ratio", 96, 0.0, 0}),
                         NamedByWhat{});

}  // namespace
}  // namespace vornic::app
