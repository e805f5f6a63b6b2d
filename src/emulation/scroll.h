#pragma once
// Scrolling from the controller's buttons: while a scroll code is held the wheel
// turns, from the scroll speed up to the top scroll speed over the ramp's time
// when the ramp is on, steadily at the scroll speed when it is off. The first
// step comes at once; what is less than a step is carried. Pure: times are
// handed in, and the steps are in the injector's own units (stepsPerClick a click).
#include <cstdint>

#include "emulation/pointer_motion.h"
#include "emulation/pointer_options.h"

namespace vornic::emulation {

class ScrollMotion {
 public:
  struct Result {
    std::int32_t dx = 0, dy = 0;  // +dy down, +dx right
    bool held = false;            // a scroll code is held, whatever this tick turns
  };
  Result decide(const PointerOptions& options, std::uint32_t code, double now, int stepsPerClick);
  void reset();

 private:
  std::uint32_t code_ = 0;  // the code of the scroll that runs, 0 for none
  double start_ = 0, last_ = 0;
  Carry carry_;
};

}  // namespace vornic::emulation
