#include "emulation/scroll.h"

#include <algorithm>

namespace vornic::emulation {

void ScrollMotion::reset() {
  code_ = 0;
  carry_.clear();
}

ScrollMotion::Result ScrollMotion::decide(const PointerOptions& options, std::uint32_t code, double now,
                                          int stepsPerClick) {
  Result result;
  int sx = 0, sy = 0;
  if (code == 0) {
  } else if (code == options.scrollUpCode) {
    sy = -1;
  } else if (code == options.scrollDownCode) {
    sy = +1;
  } else if (code == options.scrollLeftCode) {
    sx = -1;
  } else if (code == options.scrollRightCode) {
    sx = +1;
  }
  if (sx == 0 && sy == 0) {
    reset();
    return result;
  }
  const bool first = code != code_;
  if (first) {
    carry_.clear();
    start_ = last_ = now;
    code_ = code;
  }
  const double t1 = now - start_;
  const double t0 = std::max(last_ - start_, t1 - kLongestTickSeconds);
  last_ = now;
  const RampShape shape = options.ramp
                              ? RampShape{options.scrollSlow, options.scrollTop, options.rampSeconds, options.curve}
                              : RampShape{options.scrollSlow, options.scrollSlow, 0, 1};
  const double way = (shape.distance(t1) - shape.distance(t0)) * stepsPerClick;
  // A first step of a whole click, so that a tap scrolls by one.
  const std::int32_t steps = carry_.take(way, 1, first, stepsPerClick);
  result.held = true;
  result.dx = sx * steps;
  result.dy = sy * steps;
  return result;
}

}  // namespace vornic::emulation
