#include "emulation/edge_warp.h"

namespace vornic::emulation {

void warpPointerAtEdge(platform::InputInjector& input, std::int16_t ScreenWidthPx,
                       std::int16_t ScreenHeightPx, platform::POINT& CursorPoint) {
  input.GetCursorPos(CursorPoint);
  const std::int32_t x = CursorPoint.x;
  const std::int32_t y = CursorPoint.y;
  // The edges are worked out in 16 bits, as the sizes are held, then widened.
  const auto lastX = static_cast<std::int16_t>(ScreenWidthPx - 1);
  const auto innerX = static_cast<std::int16_t>(ScreenWidthPx - 2);
  const auto lastY = static_cast<std::int16_t>(ScreenHeightPx - 1);
  const auto innerY = static_cast<std::int16_t>(ScreenHeightPx - 2);

  if (x == lastX) {
    input.SetCursorPos(1, y);
  } else if (x == 0) {
    input.SetCursorPos(innerX, y);
  }
  // Placed with the x read at the start of the tick, as the horizontal step does.
  if (y == lastY) {
    input.SetCursorPos(x, 1);
  } else if (y == 0) {
    input.SetCursorPos(x, innerY);
  }
}

}  // namespace vornic::emulation
