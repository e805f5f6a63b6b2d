#pragma once
// Scrolling from the controller's buttons or its second stick: while a scroll
// code is held, or the second stick stands at or past a threshold, the wheel
// turns, from the scroll speed up to the top scroll speed over the ramp's time
// when the ramp is on, steadily at the scroll speed when it is off. The first
// step comes at once; what is less than a step is carried. Pure: times are
// handed in, and the steps are in the injector's own units (stepsPerClick a click).
#include <QLocale>
#include <cstdint>

#include "emulation/direction_decision.h"
#include "emulation/pointer_motion.h"
#include "emulation/pointer_options.h"

namespace vornic::emulation {

// Which way the second stick asks the wheel to turn, -1, 0 or +1 on each axis
// (+ down and right): at or past the direction poll's own thresholds, each read
// under locale. A threshold at the centre, or one that is no number, turns nothing.
struct StickScroll {
  int sx = 0, sy = 0;
  friend bool operator==(const StickScroll&, const StickScroll&) = default;
};
StickScroll secondStickScroll(const DirectionSettings& thresholds, const platform::ControllerReading& reading,
                              const QLocale& locale);

class ScrollMotion {
 public:
  struct Result {
    std::int32_t dx = 0, dy = 0;  // +dy down, +dx right
    bool held = false;            // a scroll code is held, whatever this tick turns
  };
  Result decide(const PointerOptions& options, std::uint32_t code, double now, int stepsPerClick);
  // The second stick's scroll; a change of its way starts slow again.
  Result decideStick(const PointerOptions& options, StickScroll way, double now, int stepsPerClick);
  void reset();

 private:
  Result turn(const PointerOptions& options, std::uint32_t run, int sx, int sy, double now, int stepsPerClick);
  std::uint32_t code_ = 0;  // what names the scroll that runs (its code), 0 for none
  double start_ = 0, last_ = 0;
  Carry carry_;
};

}  // namespace vornic::emulation
