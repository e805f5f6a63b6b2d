#pragma once
#include <cstdint>
#include <optional>

namespace vornic::app {

// One axis of the screen in pixels: both figures rounded half to even, then
// divided as whole numbers; nullopt when the quotient does not fit 16 bits.
std::optional<std::int16_t> measureScreenAxis(double twips, double twipsPerPixel);

inline constexpr double kTwipsPerInch = 1440.0;

}  // namespace vornic::app
