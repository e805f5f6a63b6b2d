#include "emulation/pointer_motion.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "persistence/numbers.h"

namespace vornic::emulation {

double RampShape::progress(double t) const {
  if (rampSeconds <= 0 || t >= rampSeconds) return 1;
  return std::pow(std::max(t, 0.0) / rampSeconds, curve);
}

double RampShape::distance(double t, double depth) const {
  t = std::max(t, 0.0);
  // The integral of progress: rampSeconds / (curve + 1) over the ramp, then at the top.
  double climbed = t;
  if (rampSeconds > 0) {
    const double ramp = std::min(t, rampSeconds);
    climbed = rampSeconds / (curve + 1) * std::pow(ramp / rampSeconds, curve + 1) + (t - ramp);
  }
  return slow * t + (top - slow) * depth * climbed;
}

std::int32_t Carry::take(double amount, double direction, bool first, std::int32_t firstStep) {
  left_ += amount;
  // Sums of small floating parts fall a hair short of the whole they make.
  constexpr double kHair = 1e-9;
  auto whole = static_cast<std::int32_t>(std::trunc(left_ + (left_ > 0 ? kHair : -kHair)));
  if (first && direction != 0 && std::abs(whole) < firstStep) whole = direction > 0 ? firstStep : -firstStep;
  // What the first step lent is paid back by the way ahead, never by a step back.
  if ((direction > 0 && whole < 0) || (direction < 0 && whole > 0)) whole = 0;
  left_ -= whole;
  return whole;
}

namespace {
struct Direction {
  QString DirectionSettings::*threshold;
  bool vertical;
  int sign;
  const char* keys;
};
// As the designed poll tests them: Down, Up, Right, Left.
constexpr Direction kDirections[] = {
    {&DirectionSettings::down, true, +1, "{DOWN}"},
    {&DirectionSettings::up, true, -1, "{UP}"},
    {&DirectionSettings::right, false, +1, "{RIGHT}"},
    {&DirectionSettings::left, false, -1, "{LEFT}"},
};

// How far past its threshold the axis stands, as a share of the travel that gives
// the top speed; nothing when it is not past it. Without deflection only the
// threshold itself matches, as in the designed poll, and counts as the top.
std::optional<double> depthPast(double threshold, double axis, const PointerOptions& options) {
  if (!options.deflection) return axis == threshold ? std::optional(1.0) : std::nullopt;
  const double centre = platform::kAxisCentre;
  const double edge = threshold > centre ? platform::kAxisMax : platform::kAxisMin;
  if (threshold == centre) return axis == threshold ? std::optional(1.0) : std::nullopt;
  const bool past = threshold > centre ? axis >= threshold : axis <= threshold;
  if (!past) return std::nullopt;
  const double travel = std::abs(edge - threshold) * options.fullSpeedAt;
  if (travel <= 0) return 1.0;
  return std::min(1.0, std::abs(axis - threshold) / travel);
}
}  // namespace

void PointerMotion::reset() {
  moving_ = false;
  carryX_.clear();
  carryY_.clear();
  sampleCount_ = sampleNext_ = 0;
}

void PointerMotion::smooth(double now, double window, double& x, double& y) {
  samples_[sampleNext_] = {now, x, y};
  sampleNext_ = (sampleNext_ + 1) % samples_.size();
  sampleCount_ = std::min(sampleCount_ + 1, samples_.size());
  double sumX = 0, sumY = 0;
  std::size_t used = 0;
  for (std::size_t i = 0; i < sampleCount_; ++i) {
    const Sample& s = samples_[(sampleNext_ + samples_.size() - 1 - i) % samples_.size()];
    if (now - s.at > window) break;
    sumX += s.x;
    sumY += s.y;
    ++used;
  }
  x = sumX / static_cast<double>(used);
  y = sumY / static_cast<double>(used);
}

PointerMotion::Result PointerMotion::decide(const DirectionSettings& settings, const PointerOptions& options,
                                            const platform::ControllerReading& reading, const QLocale& locale,
                                            double now) {
  Result result;
  const bool first = !moving_;
  const double t1 = first ? 0 : now - start_;
  const double t0 = first ? 0 : std::max(last_ - start_, t1 - kLongestTickSeconds);
  const RampShape shape{options.slowSpeed, options.topSpeed, options.ramp ? options.rampSeconds : 0,
                        options.curve};
  std::optional<std::optional<std::int32_t>> step;  // read once, when needed

  // This tick's way, in pixels, and the signed speed that gives its direction.
  double wayX = 0, wayY = 0, headingX = 0, headingY = 0;
  bool matched = false;
  for (const Direction& d : kDirections) {
    const QString& text = settings.*d.threshold;
    if (text.isEmpty()) continue;
    const std::optional<double> threshold = persistence::readNumber(text, locale);
    if (!threshold) continue;
    const double axis = d.vertical ? reading.y : reading.x;
    const std::optional<double> depth = depthPast(*threshold, axis, options);
    if (!depth) continue;
    matched = true;
    if (settings.keys) result.actions.push({DirectionAction::Kind::Type, 0, 0, d.keys});
    double way = 0, heading = 0;
    if (options.pacesMotion()) {
      way = shape.distance(t1, *depth) - shape.distance(t0, *depth);
      heading = shape.slow + (shape.top - shape.slow) * shape.progress(t1) * *depth;
    } else {
      if (!step) step = persistence::readWholeNumber(settings.stepSize, locale);
      if (!*step) continue;  // as the designed poll: no step size, no move
      way = heading = **step;
    }
    (d.vertical ? wayY : wayX) += d.sign * way;
    (d.vertical ? headingY : headingX) += d.sign * heading;
  }

  if (!matched || !settings.mouse) {
    reset();
    return result;
  }
  const std::uint32_t code = options.precisionCode;
  if (options.precision && code != 0 && (reading.buttons & code) == code) {
    wayX *= options.precisionShare;
    wayY *= options.precisionShare;
  }
  if (options.smoothingSeconds > 0) {
    // Speeds are averaged, not ways, so that uneven ticks weigh as their time.
    const double span = options.pacesMotion() ? t1 - t0 : 1;
    if (span > 0) {
      double speedX = wayX / span, speedY = wayY / span;
      smooth(now, options.smoothingSeconds, speedX, speedY);
      wayX = speedX * span;
      wayY = speedY * span;
    }
  }
  if (first) start_ = now;
  last_ = now;
  moving_ = true;
  result.moving = true;
  const std::int32_t dx = carryX_.take(wayX, headingX, first);
  const std::int32_t dy = carryY_.take(wayY, headingY, first);
  if (dx != 0 || dy != 0) result.actions.push({DirectionAction::Kind::Move, dx, dy, nullptr});
  return result;
}

}  // namespace vornic::emulation
