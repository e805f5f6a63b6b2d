#include "emulation/scroll.h"

#include <algorithm>
#include <optional>

#include "persistence/numbers.h"

namespace vornic::emulation {

namespace {
// -1 or +1 when axis stands at or past whichever of the two thresholds, else 0.
int pastThreshold(const QString& towardsMin, const QString& towardsMax, std::uint32_t axis, const QLocale& locale) {
  // No threshold at or beside the centre is past it: a stick at rest reads none.
  if (axis == platform::kAxisCentre) return 0;
  const auto past = [&](const QString& text, bool aboveCentre) {
    const std::optional<double> threshold = persistence::readNumber(text, locale);
    if (!threshold) return false;
    const double centre = platform::kAxisCentre, at = axis;
    return aboveCentre ? *threshold > centre && at >= *threshold : *threshold < centre && at <= *threshold;
  };
  if (past(towardsMax, true)) return +1;
  if (past(towardsMin, false)) return -1;
  return 0;
}
}  // namespace

StickScroll secondStickScroll(const DirectionSettings& thresholds, const platform::ControllerReading& reading,
                              const QLocale& locale) {
  return {pastThreshold(thresholds.left, thresholds.right, reading.rx, locale),
          pastThreshold(thresholds.up, thresholds.down, reading.ry, locale)};
}

void ScrollMotion::reset() {
  code_ = 0;
  carry_.clear();
}

ScrollMotion::Result ScrollMotion::decide(const PointerOptions& options, std::uint32_t code, double now,
                                          int stepsPerClick) {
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
  return turn(options, code, sx, sy, now, stepsPerClick);
}

ScrollMotion::Result ScrollMotion::decideStick(const PointerOptions& options, StickScroll way, double now,
                                               int stepsPerClick) {
  // Each of the eight ways is a run of its own.
  const auto run = static_cast<std::uint32_t>(1 + (way.sx + 1) * 3 + (way.sy + 1));
  return turn(options, run, way.sx, way.sy, now, stepsPerClick);
}

ScrollMotion::Result ScrollMotion::turn(const PointerOptions& options, std::uint32_t run, int sx, int sy, double now,
                                        int stepsPerClick) {
  Result result;
  if (sx == 0 && sy == 0) {
    reset();
    return result;
  }
  const bool first = run != code_;
  if (first) {
    carry_.clear();
    start_ = last_ = now;
    code_ = run;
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
