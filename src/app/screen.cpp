#include "app/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vornic::app {

std::optional<std::int16_t> measureScreenAxis(double twips, double twipsPerPixel) {
  if (!std::isfinite(twips) || !std::isfinite(twipsPerPixel)) return std::nullopt;
  // nearbyint rounds half to even in the default rounding mode.
  const double size = std::nearbyint(twips);
  const double perPixel = std::nearbyint(twipsPerPixel);
  // Tested after rounding, since a divisor of 0.4 has become 0 by now. The bound keeps both casts
  // to long long defined.
  if (perPixel == 0.0 || std::fabs(size) > 9.0e15 || std::fabs(perPixel) > 9.0e15) return std::nullopt;
  // Whole-number division drops the remainder: 28799 / 15 gives 1919.
  const auto quotient = static_cast<long long>(size) / static_cast<long long>(perPixel);
  if (quotient < std::numeric_limits<std::int16_t>::min() ||
      quotient > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(quotient);
}

PixelSize devicePixelSize(PixelSize logical, double devicePixelRatio,
                          std::optional<PixelSize> serverScreen) {
  const auto scaled = [devicePixelRatio](int length) {
    return static_cast<int>(std::nearbyint(length * devicePixelRatio));
  };
  const PixelSize product{scaled(logical.width), scaled(logical.height)};
  if (!serverScreen) return product;
  // At ratio 3, 1000 device pixels may be reported as 333 logical ones, giving 999; a slack of 3
  // still accepts the server's 1000.
  const int slack = static_cast<int>(std::ceil(devicePixelRatio));
  if (std::abs(serverScreen->width - product.width) <= slack &&
      std::abs(serverScreen->height - product.height) <= slack) {
    return *serverScreen;
  }
  return product;
}

int twipsPerDevicePixel(double logicalDotsPerInch, double devicePixelRatio) {
  // 96 dots per inch at ratio 2 gives 7.5, rounded to 8. Zero dots per inch gives infinity, hence
  // 0.
  const double perPixel = kTwipsPerInch / (logicalDotsPerInch * devicePixelRatio);
  if (!std::isfinite(perPixel) || perPixel <= 0.0 || perPixel > 1e6) return 0;
  return static_cast<int>(std::nearbyint(perPixel));
}

double windowScale(double desktopFontPoints, PixelSize designed, PixelSize available, PixelSize frame) {
  double scale = 1.0;
  if (std::isfinite(desktopFontPoints) && desktopFontPoints > kDesignFontPoints) {
    scale = std::floor(desktopFontPoints / kDesignFontPoints * 4.0) / 4.0;
  }
  if (designed.width <= 0 || designed.height <= 0) return scale;
  const int roomX = available.width - frame.width;
  const int roomY = available.height - frame.height;
  if (roomX <= 0 || roomY <= 0) return scale;  // no screen to speak of: as designed
  const double fits = std::min(double(roomX) / designed.width, double(roomY) / designed.height);
  return std::min(scale, fits);
}

}  // namespace vornic::app
