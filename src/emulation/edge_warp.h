#pragma once
// The edge warp (edgeWarpTimer): a pointer on a screen edge goes next to the opposite edge.
#include <cstdint>

#include "platform/input/input.h"

namespace vornic::emulation {

// lastPosition is where the pointer was last seen; a position that cannot be read
// leaves it as it was, and the warp works from it.
void warpPointerAtEdge(platform::InputInjector& input, std::int16_t screenWidthPx,
                       std::int16_t screenHeightPx, platform::PointerPosition& lastPosition);

}  // namespace vornic::emulation
