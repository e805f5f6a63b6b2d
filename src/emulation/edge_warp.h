#pragma once
// The edge warp (edgeWarpTimer): a pointer on a screen edge goes next to the opposite edge.
#include <cstdint>

#include "platform/input/input.h"

namespace vornic::emulation {

void warpPointerAtEdge(platform::InputInjector& input, std::int16_t ScreenWidthPx,
                       std::int16_t ScreenHeightPx, platform::POINT& CursorPoint);

}  // namespace vornic::emulation
