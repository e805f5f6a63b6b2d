#include "emulation/dwell.h"

#include <cmath>

namespace vornic::emulation {

bool Dwell::noteMove(std::int32_t dx, std::int32_t dy, double now, double radius, double seconds) {
  offsetX_ += dx;
  offsetY_ += dy;
  if (std::hypot(offsetX_, offsetY_) <= radius) return false;
  // Beyond the radius: the pointer rests from here on, until it goes on.
  offsetX_ = offsetY_ = 0;
  deadline_ = now + seconds;
  const bool began = !waiting_;
  waiting_ = true;
  return began;
}

bool Dwell::due(double now) {
  if (!waiting_ || now < deadline_) return false;
  waiting_ = false;
  return true;
}

void Dwell::reset() {
  offsetX_ = offsetY_ = 0;
  waiting_ = false;
}

}  // namespace vornic::emulation
