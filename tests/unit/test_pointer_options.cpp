// The pointer options as transcripts: controller readings over time on one side,
// what the injector is asked on the other, through the pure decisions that each
// option changes.
#include "emulation/dwell.h"
#include "emulation/pointer_motion.h"
#include "emulation/pointer_options.h"
#include "emulation/press_filter.h"
#include "emulation/scroll.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace vornic::emulation {
namespace {

using testing::NamedByWhat;
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
constexpr std::uint32_t kCentre = 32767;
constexpr std::uint32_t kRightThreshold = 49151;  // halfway from the centre to the edge

// Right and Down at the same distance past the centre, step size 4, pointer motion
// on, "One click" off: the window as a user sets it up for the options.
DirectionSettings stickSettings() {
  DirectionSettings s;
  s.right = QString::number(kRightThreshold);
  s.down = QString::number(kRightThreshold);
  s.left = QStringLiteral("16383");
  s.up = QStringLiteral("16383");
  s.stepSize = QStringLiteral("4");
  s.mouse = true;
  return s;
}

PointerOptions speeds(double slow, double top) {
  PointerOptions o;
  o.slowSpeed = slow;
  o.topSpeed = top;
  return o;
}

PointerOptions ramp(double slow, double top, double seconds, double curve) {
  PointerOptions o = speeds(slow, top);
  o.ramp = true;
  o.rampSeconds = seconds;
  o.curve = curve;
  return o;
}

platform::ControllerReading stick(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
  return {x, y, kCentre, buttons};
}

struct Travel {
  std::int64_t x = 0, y = 0;
  std::string firstMoves;  // the first few ticks, as the injector is asked
  int moves = 0;
};

// Holds reading for seconds, a tick every tickMs, from a start of 100 s on the
// clock (any steady clock's value will do), and adds up the moves.
Travel hold(const PointerOptions& options, const platform::ControllerReading& reading, double seconds,
            double tickMs, DirectionSettings settings = stickSettings()) {
  PointerMotion motion;
  Travel travel;
  const int ticks = static_cast<int>(std::lround(seconds * 1000 / tickMs));
  for (int i = 0; i <= ticks; ++i) {
    const auto result = motion.decide(settings, options, reading, kEnglish, 100 + i * tickMs / 1000);
    for (const DirectionAction& a : result.actions) {
      if (a.kind != DirectionAction::Kind::Move) continue;
      travel.x += a.dx;
      travel.y += a.dy;
      ++travel.moves;
      if (i < 4) travel.firstMoves += (travel.firstMoves.empty() ? "" : " ") + std::string("move(") +
                                      std::to_string(a.dx) + "," + std::to_string(a.dy) + ")@" +
                                      std::to_string(i);
    }
  }
  return travel;
}

// ---- speed that ramps -------------------------------------------------------

struct RampCase {
  const char* what;
  PointerOptions options;
  double seconds;
  double tickMs;
  double distance;  // worked out by hand from the curve
};

class Ramp : public ::testing::TestWithParam<RampCase> {};

TEST_P(Ramp, TheDistanceHeldIsWhatTheCurveGivesWithinAPixel) {
  const RampCase& c = GetParam();
  const Travel t = hold(c.options, stick(kRightThreshold, kCentre), c.seconds, c.tickMs);
  EXPECT_LE(std::abs(static_cast<double>(t.x) - c.distance), 1.0) << t.x;
  EXPECT_EQ(t.y, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, Ramp,
    ::testing::Values(
        // 100 t + 900 t^2 / 2 over the first second.
        RampCase{"straight ramp, 1 s held, tick each ms", ramp(100, 1000, 1, 1), 1, 1, 550},
        RampCase{"the same at a tick each 10 ms: paced by time, not by ticks", ramp(100, 1000, 1, 1), 1, 10, 550},
        RampCase{"the same at a tick each 7 ms", ramp(100, 1000, 1, 1), 0.994, 7, 100 * 0.994 + 450 * 0.994 * 0.994},
        RampCase{"half way up the straight ramp", ramp(100, 1000, 1, 1), 0.5, 1, 50 + 112.5},
        // 100 t + 900 t^3 / 3.
        RampCase{"curve 2, 1 s held", ramp(100, 1000, 1, 2), 1, 1, 400},
        RampCase{"past the top: the ramp then a second at the top", ramp(100, 1000, 1, 1), 2, 1, 550 + 1000},
        RampCase{"no time to top: the top speed from the start", ramp(100, 1000, 0, 1), 1, 1, 1000},
        RampCase{"fractions carried: 3 px a second at a tick each ms", ramp(3, 3, 1, 1), 1, 1, 3}),
    NamedByWhat{});

TEST(RampTranscript, TheFirstPixelComesAtOnceAndTheRestWhenWhole) {
  // 100 px/s at the start: a pixel each 10 ms, the first at once.
  const Travel t = hold(ramp(100, 100, 1, 1), stick(kRightThreshold, kCentre), 0.03, 1);
  EXPECT_EQ(t.firstMoves, "move(1,0)@0");
  EXPECT_EQ(t.x, 3);
  EXPECT_EQ(t.moves, 3);
}

TEST(RampTranscript, TwoTicksAtOneMomentGiveTheFirstPixelAndNoStepBack) {
  PointerMotion motion;
  const PointerOptions o = ramp(100, 1000, 1, 1);
  std::string out;
  for (int i = 0; i < 3; ++i) {
    for (const auto& a : motion.decide(stickSettings(), o, stick(kRightThreshold, kCentre), kEnglish, 7).actions)
      out += "move(" + std::to_string(a.dx) + "," + std::to_string(a.dy) + ") ";
  }
  EXPECT_EQ(out, "move(1,0) ");
}

TEST(RampTranscript, LettingGoStartsTheNextMotionSlowWithNothingCarried) {
  PointerMotion motion;
  const PointerOptions o = ramp(100, 1000, 1, 1);
  const DirectionSettings s = stickSettings();
  for (int i = 0; i <= 500; ++i) motion.decide(s, o, stick(kRightThreshold, kCentre), kEnglish, i / 1000.0);
  EXPECT_FALSE(motion.decide(s, o, stick(kCentre, kCentre), kEnglish, 0.501).moving);
  // 10 ms after the new start at the slow speed: the first pixel only.
  std::int64_t x = 0;
  for (int i = 0; i <= 10; ++i) {
    for (const auto& a : motion.decide(s, o, stick(kRightThreshold, kCentre), kEnglish, 0.6 + i / 1000.0).actions) x += a.dx;
  }
  EXPECT_EQ(x, 1);
}

TEST(RampTranscript, AStalledTickIsPacedForATenthOfASecondAtMost) {
  PointerMotion motion;
  const PointerOptions o = ramp(1000, 1000, 0, 1);
  const DirectionSettings s = stickSettings();
  motion.decide(s, o, stick(kRightThreshold, kCentre), kEnglish, 0);
  const auto after = motion.decide(s, o, stick(kRightThreshold, kCentre), kEnglish, 5);
  ASSERT_EQ(after.actions.size(), 1u);
  EXPECT_EQ(after.actions.begin()->dx, 99);  // the first pixel was counted against it
}

// ---- speed by deflection ----------------------------------------------------

struct DeflectionCase {
  const char* what;
  platform::ControllerReading reading;
  double pxPerSecondX, pxPerSecondY;
};

class Deflection : public ::testing::TestWithParam<DeflectionCase> {};

TEST_P(Deflection, TheFurtherPastTheThresholdTheFasterUpToTheTop) {
  PointerOptions o = speeds(100, 1000);
  o.deflection = true;
  o.fullSpeedAt = 0.3;  // 30 % of the travel past the threshold: 4915.2 units
  const Travel t = hold(o, GetParam().reading, 1, 1);
  EXPECT_LE(std::abs(static_cast<double>(t.x) - GetParam().pxPerSecondX), 1.0) << t.x;
  EXPECT_LE(std::abs(static_cast<double>(t.y) - GetParam().pxPerSecondY), 1.0) << t.y;
}

INSTANTIATE_TEST_SUITE_P(
    Deflections, Deflection,
    ::testing::Values(DeflectionCase{"short of the threshold: nothing", stick(kRightThreshold - 1, kCentre), 0, 0},
                      DeflectionCase{"at the threshold: the slow speed", stick(kRightThreshold, kCentre), 100, 0},
                      DeflectionCase{"half the outer zone: half way", stick(kRightThreshold + 2458, kCentre), 550, 0},
                      DeflectionCase{"30 % of the travel: the top", stick(kRightThreshold + 4916, kCentre), 1000, 0},
                      DeflectionCase{"the edge: still the top", stick(65535, kCentre), 1000, 0},
                      DeflectionCase{"left, the other side", stick(0, kCentre), -1000, 0},
                      DeflectionCase{"diagonal: both axes", stick(65535, 65535), 1000, 1000},
                      DeflectionCase{"up and a little right", stick(kRightThreshold, 0), 100, -1000}),
    NamedByWhat{});

TEST(DeflectionTranscript, ADiagonalIsOneMoveOnBothAxesEachTick) {
  PointerOptions o = speeds(1000, 1000);
  o.deflection = true;
  o.fullSpeedAt = 0.3;
  const Travel t = hold(o, stick(65535, 65535), 0.003, 1);
    // The first pixel leads: the second tick's is already paid.
  EXPECT_EQ(t.firstMoves, "move(1,1)@0 move(1,1)@2 move(1,1)@3");
}

// ---- precision --------------------------------------------------------------

struct PrecisionCase {
  const char* what;
  std::uint32_t buttons;
  double distance;
};

class Precision : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(Precision, WhileItsButtonIsHeldTheSpeedIsTheShareSet) {
  PointerOptions o = ramp(1000, 1000, 0, 1);
  o.precision = true;
  o.precisionCode = 8;
  o.precisionShare = 0.25;
  const Travel t = hold(o, stick(kRightThreshold, kCentre, GetParam().buttons), 1, 1);
  EXPECT_LE(std::abs(static_cast<double>(t.x) - GetParam().distance), 1.0) << t.x;
}

INSTANTIATE_TEST_SUITE_P(Buttons, Precision,
                         ::testing::Values(PrecisionCase{"not held", 0, 1000}, PrecisionCase{"held", 8, 250},
                                           PrecisionCase{"held with another button", 8 | 1, 250},
                                           PrecisionCase{"another button alone", 1, 1000}),
                         NamedByWhat{});

TEST(PrecisionTranscript, ItScalesTheStepSizeWithoutTheRampCarryingWhatIsLessThanAPixel) {
  PointerOptions o;
  o.precision = true;
  o.precisionCode = 8;
  o.precisionShare = 0.25;
  DirectionSettings s = stickSettings();
  s.stepSize = QStringLiteral("2");  // half a pixel a tick
  const Travel t = hold(o, stick(kRightThreshold, kCentre, 8), 0.007, 1, s);
  EXPECT_EQ(t.firstMoves, "move(1,0)@0 move(1,0)@3");
  EXPECT_EQ(t.x, 4);  // 8 ticks of half a pixel
}

// ---- drag lock and tremor filtering of presses -----------------------------

struct PressStep {
  double at;
  std::uint32_t code;
};

struct DragCase {
  const char* what;
  double ignoreSeconds;
  std::vector<PressStep> steps;
  const char* transcript;
};

class DragLockPresses : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragLockPresses, EachCountedPressOfTheCodeTurnsTheHeldButtonOver) {
  PressFilter filter;
  DragLock lock;
  std::string out;
  for (const PressStep& step : GetParam().steps) {
    const std::uint32_t code = filter.filter(step.code, step.at, GetParam().ignoreSeconds);
    switch (lock.onCode(code, 16)) {
      case DragLock::Turn::Press: out += out.empty() ? "leftdown" : " leftdown"; break;
      case DragLock::Turn::Release:
        out += out.empty() ? "leftup" : " leftup";
        lock.released();
        break;
      case DragLock::Turn::None: break;
    }
  }
  EXPECT_EQ(out, GetParam().transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, DragLockPresses,
    ::testing::Values(
        DragCase{"press, hold, release: down and it stays down", 0, {{0, 16}, {0.1, 16}, {0.2, 0}}, "leftdown"},
        DragCase{"a second press lets go", 0, {{0, 16}, {0.1, 0}, {0.5, 16}, {0.6, 0}}, "leftdown leftup"},
        DragCase{"a third press takes it again", 0, {{0, 16}, {0.1, 0}, {0.5, 16}, {0.6, 0}, {1, 16}},
                 "leftdown leftup leftdown"},
        DragCase{"another code between does not count", 0, {{0, 16}, {0.1, 1}, {0.2, 0}}, "leftdown"},
        DragCase{"with the code and another: not the code", 0, {{0, 16 | 1}}, ""},
        DragCase{"tremor: a repeat 50 ms after the release is ignored", 0.2,
                 {{0, 16}, {0.1, 0}, {0.15, 16}, {0.16, 0}}, "leftdown"},
        DragCase{"tremor: a repeat after the time counts", 0.2, {{0, 16}, {0.1, 0}, {0.35, 16}}, "leftdown leftup"},
        DragCase{"tremor: a run of bounces stays one press", 0.2,
                 {{0, 16}, {0.1, 0}, {0.2, 16}, {0.25, 0}, {0.4, 16}, {0.45, 0}, {0.7, 16}}, "leftdown leftup"},
        DragCase{"tremor: a press of another button is not a repeat", 0.2, {{0, 1}, {0.05, 0}, {0.1, 16}},
                 "leftdown"}),
    NamedByWhat{});

// ---- dwell click ------------------------------------------------------------

struct DwellStep {
  double at;
  std::int32_t dx, dy;  // a move at that time; none when both are 0
  bool cancel = false;
};

struct DwellCase {
  const char* what;
  std::vector<DwellStep> steps;
  double until;   // the clock is looked at each 10 ms up to here
  const char* clicks;  // the times of the clicks
};

class DwellClicks : public ::testing::TestWithParam<DwellCase> {};

TEST_P(DwellClicks, OneClickAfterRestingWithinTheRadiusAndNoneUntilMovedBeyondIt) {
  Dwell dwell;  // radius 10 px, 0.5 s
  std::string out;
  std::size_t next = 0;
  const auto& steps = GetParam().steps;
  for (int tenth = 0; tenth * 0.01 <= GetParam().until + 1e-9; ++tenth) {
    const double now = tenth * 0.01;
    while (next < steps.size() && steps[next].at <= now + 1e-9) {
      const DwellStep& s = steps[next++];
      if (s.cancel) dwell.cancel();
      if (s.dx != 0 || s.dy != 0) dwell.noteMove(s.dx, s.dy, s.at, 10, 0.5);
    }
    if (dwell.due(now)) out += (out.empty() ? "" : " ") + std::to_string(tenth * 10) + "ms";
  }
  EXPECT_EQ(out, GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Rests, DwellClicks,
    ::testing::Values(
        DwellCase{"moved beyond the radius, then at rest: one click", {{0, 20, 0}}, 2, "500ms"},
        DwellCase{"moves within the radius do not put it back", {{0, 20, 0}, {0.3, 5, 5}}, 2, "500ms"},
        DwellCase{"going on beyond the radius puts it back", {{0, 20, 0}, {0.3, 11, 0}}, 2, "800ms"},
        DwellCase{"within the radius from the start: never", {{0, 3, 4}}, 2, ""},
        DwellCase{"after a click, no second until moved beyond the radius",
                  {{0, 20, 0}, {0.7, 6, 0}, {1.0, 6, 0}}, 3, "500ms 1500ms"},
        DwellCase{"a cancel ends the wait without a click", {{0, 20, 0}, {0.2, 0, 0, true}}, 2, ""},
        DwellCase{"after a cancel, the next move beyond the radius waits anew",
                  {{0, 20, 0}, {0.2, 0, 0, true}, {0.4, -20, 0}}, 2, "900ms"},
        DwellCase{"small moves that add up beyond the radius count", {{0, 6, 0}, {0.1, 6, 0}}, 2, "600ms"}),
    NamedByWhat{});

// ---- scrolling --------------------------------------------------------------

struct ScrollCase {
  const char* what;
  PointerOptions options;
  std::uint32_t code;
  double seconds;
  int stepsPerClick;
  std::int64_t dx, dy;  // summed over the time held
  const char* first;    // the first tick's steps
};

PointerOptions scrolling(bool withRamp) {
  PointerOptions o = withRamp ? ramp(0, 0, 1, 1) : PointerOptions{};
  o.scroll = true;
  o.scrollUpCode = 1;
  o.scrollDownCode = 2;
  o.scrollLeftCode = 4;
  o.scrollSlow = 5;
  o.scrollTop = 25;
  return o;
}

// The wheel's turns over a hold, a tick each millisecond: the first tick's steps
// and the sum.
struct Turned {
  std::string first;
  std::int64_t dx = 0, dy = 0;
};
template <typename Decide>
Turned turnedOver(double seconds, Decide decide) {
  Turned turned;
  for (int i = 0; i <= static_cast<int>(std::lround(seconds * 1000)); ++i) {
    const ScrollMotion::Result r = decide(i / 1000.0);
    if (i == 0) turned.first = "scroll(" + std::to_string(r.dx) + "," + std::to_string(r.dy) + ")";
    turned.dx += r.dx;
    turned.dy += r.dy;
  }
  return turned;
}

class Scrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(Scrolling, HeldCodesTurnTheWheelAClickAtOnceThenAtTheirSpeed) {
  const ScrollCase& c = GetParam();
  ScrollMotion scroll;
  const Turned turned =
      turnedOver(c.seconds, [&](double now) { return scroll.decide(c.options, c.code, now, c.stepsPerClick); });
  EXPECT_EQ(turned.first, c.first);
  EXPECT_EQ(turned.dx, c.dx);
  EXPECT_EQ(turned.dy, c.dy);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Scrolling,
    ::testing::Values(
        ScrollCase{"up: a click at once, counted in the 5 a second", scrolling(false), 1, 1, 1, 0, -5, "scroll(0,-1)"},
        ScrollCase{"down", scrolling(false), 2, 1, 1, 0, 5, "scroll(0,1)"},
        ScrollCase{"left", scrolling(false), 4, 1, 1, -5, 0, "scroll(-1,0)"},
        ScrollCase{"right has no code here: nothing", scrolling(false), 8, 1, 1, 0, 0, "scroll(0,0)"},
        ScrollCase{"in high-resolution steps: 120 a click", scrolling(false), 2, 1, 120, 0, 600, "scroll(0,120)"},
        // 5 t + 20 t^2 / 2 over the first second.
        ScrollCase{"ramping like the pointer", scrolling(true), 2, 1, 1, 0, 15, "scroll(0,1)"}),
    NamedByWhat{});

// The second stick: readings over time, each tick a millisecond, through which
// way it stands and the scroll it turns.
struct StickScrollCase {
  const char* what;
  PointerOptions options;
  DirectionSettings thresholds;
  platform::ControllerReading reading;
  double seconds;
  std::int64_t dx, dy;  // summed over the time held
  const char* first;    // the first tick's steps
};

PointerOptions stickScrolling(bool withRamp) {
  PointerOptions o = withRamp ? ramp(0, 0, 1, 1) : PointerOptions{};
  o.scrollStick = true;
  o.scrollSlow = 5;
  o.scrollTop = 25;
  return o;
}

platform::ControllerReading secondStick(std::uint32_t rx, std::uint32_t ry, std::uint32_t x = kCentre) {
  platform::ControllerReading r = stick(x, kCentre);
  r.rx = rx;
  r.ry = ry;
  return r;
}

DirectionSettings withDown(const char* down) {
  DirectionSettings s = stickSettings();
  s.down = QString::fromLatin1(down);
  return s;
}

class SecondStickScrolling : public ::testing::TestWithParam<StickScrollCase> {};

TEST_P(SecondStickScrolling, PastItsThresholdsItTurnsTheWheelAsTheScrollCodesDo) {
  const StickScrollCase& c = GetParam();
  ScrollMotion scroll;
  const Turned turned = turnedOver(c.seconds, [&](double now) {
    return scroll.decideStick(c.options, secondStickScroll(c.thresholds, c.reading, kEnglish), now, 1);
  });
  EXPECT_EQ(turned.first, c.first);
  EXPECT_EQ(turned.dx, c.dx);
  EXPECT_EQ(turned.dy, c.dy);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SecondStickScrolling,
    ::testing::Values(
        StickScrollCase{"at rest: nothing", stickScrolling(false), stickSettings(), secondStick(kCentre, kCentre), 1,
                        0, 0, "scroll(0,0)"},
        StickScrollCase{"down to the edge: a click at once, 5 a second", stickScrolling(false), stickSettings(),
                        secondStick(kCentre, 65535), 1, 0, 5, "scroll(0,1)"},
        StickScrollCase{"at the down threshold itself", stickScrolling(false), stickSettings(),
                        secondStick(kCentre, kRightThreshold), 1, 0, 5, "scroll(0,1)"},
        StickScrollCase{"short of the threshold: nothing", stickScrolling(false), stickSettings(),
                        secondStick(kCentre, kRightThreshold - 1), 1, 0, 0, "scroll(0,0)"},
        StickScrollCase{"up", stickScrolling(false), stickSettings(), secondStick(kCentre, 0), 1, 0, -5,
                        "scroll(0,-1)"},
        StickScrollCase{"left", stickScrolling(false), stickSettings(), secondStick(16383, kCentre), 1, -5, 0,
                        "scroll(-1,0)"},
        StickScrollCase{"right and up at once", stickScrolling(false), stickSettings(), secondStick(65535, 0), 1, 5,
                        -5, "scroll(1,-1)"},
        StickScrollCase{"the first stick past its threshold scrolls nothing", stickScrolling(false), stickSettings(),
                        secondStick(kCentre, kCentre, 65535), 1, 0, 0, "scroll(0,0)"},
        StickScrollCase{"a threshold that is no number turns nothing", stickScrolling(false), withDown("far"),
                        secondStick(kCentre, 65535), 1, 0, 0, "scroll(0,0)"},
        StickScrollCase{"a threshold at the centre turns nothing at rest", stickScrolling(false), withDown("32767"),
                        secondStick(kCentre, kCentre), 1, 0, 0, "scroll(0,0)"},
        // 5 t + 20 t^2 / 2 over the first second.
        StickScrollCase{"ramping like the pointer", stickScrolling(true), stickSettings(), secondStick(kCentre, 65535),
                        1, 0, 15, "scroll(0,1)"}),
    NamedByWhat{});

TEST(SecondStickScrollTranscript, AChangeOfWayStartsSlowAgainWithNothingCarried) {
  const PointerOptions options = stickScrolling(true);
  ScrollMotion scroll;
  std::vector<std::string> calls;
  const auto tick = [&](double at, const platform::ControllerReading& reading) {
    const ScrollMotion::Result r =
        scroll.decideStick(options, secondStickScroll(stickSettings(), reading, kEnglish), at, 1);
    if (r.dx != 0 || r.dy != 0) calls.push_back(std::to_string(at) + ":" + std::to_string(r.dx) + "," + std::to_string(r.dy));
  };
  // Down for a second: 15 clicks, the first at once.
  for (int ms = 0; ms <= 1000; ++ms) tick(ms / 1000.0, secondStick(kCentre, 65535));
  // Then up: one click at once, and the next only after the slow start's 0.2 s.
  for (int ms = 1001; ms <= 1150; ++ms) tick(ms / 1000.0, secondStick(kCentre, 0));
  ASSERT_EQ(calls.size(), 16U);
  EXPECT_EQ(calls.back(), "1.001000:0,-1");
}

// ---- smoothing --------------------------------------------------------------

TEST(Smoothing, TheFirstStepIsNotDelayedAndAJitteringStickMovesAtItsAverage) {
  PointerOptions o = speeds(0, 1000);
  o.deflection = true;
  o.fullSpeedAt = 1;
  // The stick shakes between the top and half of it each tick.
  const std::uint32_t top = 65535, half = kRightThreshold + (65535 - kRightThreshold) / 2;
  for (double window : {0.0, 0.05}) {
    o.smoothingSeconds = window;
    PointerMotion motion;
    std::string firstTick;
    std::vector<std::int32_t> steps;
    for (int i = 0; i <= 1000; ++i) {
      const auto r = motion.decide(stickSettings(), o, stick(i % 2 ? half : top, kCentre), kEnglish, i / 1000.0);
      std::int32_t dx = 0;
      for (const auto& a : r.actions) dx += a.dx;
      if (i == 0) firstTick = std::to_string(dx);
      steps.push_back(dx);
    }
    EXPECT_EQ(firstTick, "1") << window;
    std::int64_t total = 0;
    for (auto s : steps) total += s;
    EXPECT_NEAR(static_cast<double>(total), 750, 2) << window;
    if (window > 0) {
      // Smoothed, the pointer goes evenly: no tick more than one pixel off the mean.
      for (std::size_t i = 100; i < steps.size(); ++i) EXPECT_LE(std::abs(steps[i] - steps[i - 1]), 1) << i;
    }
  }
}

// ---- values checked when read ----------------------------------------------

struct ValueCase {
  const char* what;
  const char* key;
  const char* text;
  bool usable;
  const char* refusal;
};

class OptionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OptionValues, OutOfRangeIsRefusedWithItsNameAndRange) {
  const OptionField* field = findOptionField(GetParam().key);
  ASSERT_NE(field, nullptr);
  const OptionValue v = checkOptionValue(*field, QString::fromUtf8(GetParam().text), kEnglish);
  EXPECT_EQ(v.value.has_value(), GetParam().usable);
  EXPECT_EQ(v.refusal.toStdString(), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, OptionValues,
    ::testing::Values(
        ValueCase{"in range", "DwellTime", "200", true, ""},
        ValueCase{"below the dwell time's range", "DwellTime", "199",
                  false, "\"Dwell time (ms)\" must be a number from 200 to 5,000; \"199\" is not."},
        ValueCase{"above the repeat time's range", "RepeatIgnore", "1001", false,
                  "\"Ignore a repeated press within (ms)\" must be a number from 0 to 1,000; \"1001\" is not."},
        ValueCase{"no number", "TopSpeed", "fast", false,
                  "\"Top speed (pixels a second)\" must be a number from 1 to 20,000; \"fast\" is not."},
        ValueCase{"empty number", "Smoothing", "", false, "\"Smooth the stick over (ms)\" needs a number."},
        ValueCase{"a code", "DragLockCode", "16", true, ""},
        ValueCase{"no code given: none, and nothing to say", "DwellCancelCode", " ", false, ""},
        ValueCase{"a fraction is no code", "DragLockCode", "1.5", false,
                  "\"Drag lock button code\" must be a button code, a whole number from 1 up; \"1.5\" is not."},
        ValueCase{"0 is no code", "ScrollUpCode", "0", false,
                  "\"Scroll up button code\" must be a button code, a whole number from 1 up; \"0\" is not."}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::emulation
