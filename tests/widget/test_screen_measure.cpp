// Measuring one axis of the screen: twips and twips per pixel, each rounded half
// to even, divided as whole numbers, and held in 16 bits.
#include <gtest/gtest.h>

#include <optional>

#include "app/screen.h"

namespace vornic::app {
namespace {

struct MeasureCase {
  double twips;
  double twipsPerPixel;
  std::optional<std::int16_t> pixels;
};

class ScreenAxis : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ScreenAxis, MeasuresAsWholeNumbers) {
  EXPECT_EQ(measureScreenAxis(GetParam().twips, GetParam().twipsPerPixel), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenAxis,
    ::testing::Values(MeasureCase{1024 * 15.0, 15.0, 1024},   // 1024 x 768 at 96 dpi
                      MeasureCase{768 * 15.0, 15.0, 768},
                      MeasureCase{1920 * 12.0, 12.0, 1920},   // 120 dpi
                      MeasureCase{15359.0, 15.0, 1023},       // the remainder is dropped
                      MeasureCase{30.0, 14.5, 2},             // 14.5 rounds to 14: 30 / 14
                      MeasureCase{45.0, 15.5, 2},             // 15.5 rounds to 16: 45 / 16
                      MeasureCase{15.5, 1.0, 16},             // 15.5 twips round to 16
                      MeasureCase{14.5, 1.0, 14},             // 14.5 twips round to 14
                      MeasureCase{32767 * 15.0, 15.0, 32767},  // the largest that fits
                      MeasureCase{32768 * 15.0, 15.0, std::nullopt},
                      MeasureCase{-32768 * 15.0, 15.0, -32768},
                      MeasureCase{-32769 * 15.0, 15.0, std::nullopt},
                      MeasureCase{1024 * 15.0, 0.4, std::nullopt},  // rounds to no twips per pixel
                      MeasureCase{1e300, 15.0, std::nullopt}));

}  // namespace
}  // namespace vornic::app
