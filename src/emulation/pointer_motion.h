#pragma once
// The direction poll's motion when a pointer option changes it (with "One click"
// off): paced by time rather than by ticks, faster the longer it runs (the ramp)
// and the further the stick stands past its threshold (deflection), slower while
// the precision button is held, and smoothed over a window. Both axes travel in
// one move, so that a diagonal is a straight line, and what is less than a pixel
// is carried to the next tick, so that no distance is lost.
//
// Pure: the time of each tick is handed in, in seconds on any steady clock.
#include <QLocale>
#include <array>
#include <cstdint>

#include "emulation/direction_decision.h"
#include "emulation/pointer_options.h"
#include "platform/controller/joystick.h"

namespace vornic::emulation {

// How the speed grows while a motion runs: from slow to top over rampSeconds, as
// (t / rampSeconds) to the power curve.
struct RampShape {
  double slow = 0, top = 0;  // units a second
  double rampSeconds = 0;
  double curve = 1;
  // The share of the way from slow to top at t seconds into the motion.
  double progress(double t) const;
  // The distance covered in the first t seconds at a share depth of the way to
  // the top (deflection; 1 without it).
  double distance(double t, double depth = 1) const;
};

// The longest time one tick is paced for: after a stall (a modal box, a stopped
// process) the pointer goes on from where it was rather than jumping.
inline constexpr double kLongestTickSeconds = 0.1;

// Carries what is less than a whole unit from one tick to the next, per axis.
class Carry {
 public:
  // Adds amount and gives the whole units now due; at the start of a motion a
  // first step of firstStep units in its direction comes at once, counted
  // against what follows.
  std::int32_t take(double amount, double direction, bool first, std::int32_t firstStep = 1);
  void clear() { left_ = 0; }

 private:
  double left_ = 0;
};

class PointerMotion {
 public:
  struct Result {
    DirectionActions actions;
    bool moving = false;  // a motion runs, even on a tick whose move is under a pixel
  };

  // One tick at now. settings as the designed poll reads them; the thresholds and
  // the step size are read under locale.
  Result decide(const DirectionSettings& settings, const PointerOptions& options,
                const platform::ControllerReading& reading, const QLocale& locale, double now);
  // Ends the motion: the next one starts slow, with nothing carried.
  void reset();

 private:
  struct Sample {
    double at = 0, x = 0, y = 0;
  };
  void smooth(double now, double window, double& x, double& y);

  bool moving_ = false;
  double start_ = 0, last_ = 0;
  Carry carryX_, carryY_;
  // Enough for the longest window at a tick each millisecond.
  std::array<Sample, 256> samples_{};
  std::size_t sampleCount_ = 0, sampleNext_ = 0;
};

}  // namespace vornic::emulation
