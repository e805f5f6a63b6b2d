#pragma once
// What a direction-poll tick does, decided from the controls as read and the
// controller's reading alone: a stick position equal to a threshold moves the
// pointer by the step size and/or types the arrow key; "One click" then waits for
// the centre.
#include <QLocale>
#include <QString>
#include <cstdint>

#include "emulation/decision_list.h"
#include "platform/controller/joystick.h"

namespace vornic::emulation {

// The direction poll's controls as a tick reads them: texts as typed, boxes as ticked.
struct DirectionSettings {
  QString down, up, right, left;  // the thresholds
  QString stepSize;               // the step-size caption
  bool mouse = false, keys = false, oneClick = false;
  friend bool operator==(const DirectionSettings&, const DirectionSettings&) = default;
};

struct DirectionAction {
  enum class Kind : std::uint8_t { Move, Type, WaitForCentre };
  Kind kind = Kind::Move;
  std::int32_t dx = 0, dy = 0;  // Move
  const char* keys = nullptr;   // Type: the arrow key's key string
};

// Every direction may act in one tick, each with a move and a key, and one wait ends it.
using DirectionActions = DecisionList<DirectionAction, 4 * 2 + 1>;

// Thresholds and the step size are read under locale, the user's in the program.
DirectionActions decideDirections(const DirectionSettings& settings,
                                  const platform::ControllerReading& reading,
                                  const QLocale& locale);

}  // namespace vornic::emulation
