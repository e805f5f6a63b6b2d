#include "emulation/direction_decision.h"

#include <optional>

#include "persistence/numbers.h"

namespace vornic::emulation {

namespace {
struct Direction {
  QString DirectionSettings::*threshold;
  bool vertical;
  std::int32_t dx, dy;  // unit vector, scaled by the step size
  const char* keys;
};

// In the order they are tested: Down, Up, Right, Left.
constexpr Direction kDirections[] = {
    {&DirectionSettings::down, true, 0, +1, "{DOWN}"},
    {&DirectionSettings::up, true, 0, -1, "{UP}"},
    {&DirectionSettings::right, false, +1, 0, "{RIGHT}"},
    {&DirectionSettings::left, false, -1, 0, "{LEFT}"},
};
}  // namespace

DirectionActions decideDirections(const DirectionSettings& settings,
                                  const platform::ControllerReading& reading,
                                  const QLocale& locale) {
  DirectionActions actions;
  bool acted = false;
  // Read once, when a move first needs it: nothing between the moves can change it.
  std::optional<std::optional<std::int32_t>> step;

  for (const Direction& d : kDirections) {
    const QString& threshold = settings.*d.threshold;
    if (threshold.isEmpty()) continue;
    // A text that is not a number matches nothing: acting on it would send the
    // pointer running for as long as the poll runs.
    const std::optional<double> value = persistence::readNumber(threshold, locale);
    if (!value) continue;
    const auto axis = static_cast<std::int32_t>(d.vertical ? reading.y : reading.x);
    if (*value != static_cast<double>(axis)) continue;

    if (settings.mouse) {
      if (!step) step = persistence::readWholeNumber(settings.stepSize, locale);
      // A caption that is no whole number skips the move, not the key.
      if (*step) actions.push({DirectionAction::Kind::Move, d.dx * **step, d.dy * **step, nullptr});
    }
    if (settings.keys) actions.push({DirectionAction::Kind::Type, 0, 0, d.keys});
    acted = true;
  }

  if (acted && settings.oneClick) actions.push({DirectionAction::Kind::WaitForCentre, 0, 0, nullptr});
  return actions;
}

}  // namespace vornic::emulation
