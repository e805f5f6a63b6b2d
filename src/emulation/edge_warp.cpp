#include "emulation/edge_warp.h"

namespace vornic::emulation {

void warpPointerAtEdge(platform::InputInjector& input, std::int16_t screenWidthPx,
                       std::int16_t screenHeightPx, platform::PointerPosition& lastPosition) {
  if (const auto now = input.pointerPosition()) lastPosition = *now;
  const std::int32_t x = lastPosition.x;
  const std::int32_t y = lastPosition.y;
  // The edges are worked out in 16 bits, as the sizes are held, then widened.
  const auto lastX = static_cast<std::int16_t>(screenWidthPx - 1);
  const auto innerX = static_cast<std::int16_t>(screenWidthPx - 2);
  const auto lastY = static_cast<std::int16_t>(screenHeightPx - 1);
  const auto innerY = static_cast<std::int16_t>(screenHeightPx - 2);

  if (x == lastX) {
    input.placePointer(1, y);
  } else if (x == 0) {
    input.placePointer(innerX, y);
  }
  // Placed with the x read at the start of the tick, as the horizontal step does.
  if (y == lastY) {
    input.placePointer(x, 1);
  } else if (y == 0) {
    input.placePointer(x, innerY);
  }
}

}  // namespace vornic::emulation
