// Measuring one axis of the screen: twips and twips per pixel, each rounded half
// to even, divided as whole numbers, and held in 16 bits.
#include <gtest/gtest.h>

#include <optional>

#include "app/screen.h"
#include "support/case_names.h"

namespace vornic::app {
namespace {
using vornic::testing::NamedByWhat;

struct MeasureCase {
  const char* what;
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

}  // namespace
}  // namespace vornic::app
