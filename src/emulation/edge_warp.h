#pragma once
// The edge warp (Timer4): a pointer on a screen edge goes next to the opposite edge.
#include <cstdint>

#include "platform/input.h"

namespace vornic::emulation {

void Timer4_Timer(platform::InputInjector& input, std::int16_t ScreenWidthPx,
                  std::int16_t ScreenHeightPx, platform::POINT& CursorPoint);

}  // namespace vornic::emulation
