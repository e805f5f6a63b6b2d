#pragma once
// What a button-poll tick does, decided from the controls as read and the
// controller's reading alone: the button code presses and holds a mouse button,
// changes the step size or types a key-list entry; "One click" then waits for the
// release.
#include <QLocale>
#include <QString>
#include <cstdint>

#include "emulation/decision_list.h"
#include "platform/controller/joystick.h"
#include "platform/input/input.h"

namespace vornic::emulation {

// Where a tick looks into the key list: the row of the first entry with a joy
// code, or -1.
class JoyCodeRows {
 public:
  virtual int findJoyCode(std::int32_t code) const = 0;

 protected:
  ~JoyCodeRows() = default;
};

// The button poll's controls as a tick reads them.
struct ButtonSettings {
  bool mouse = false, keyboard = false, oneClick = false;
  QString left, middle, right, increase, decrease;  // the button-code captions
  int step = 0, stepMin = 0, stepMax = 0;           // the step-size scroll bar
  const JoyCodeRows* keyList = nullptr;             // looked into only when a tick needs it
  unsigned keyListRevision = 0;                     // counts the key list's changes
  friend bool operator==(const ButtonSettings&, const ButtonSettings&) = default;
};

struct ButtonAction {
  enum class Kind : std::uint8_t {
    // Press the button, wait for the controller's release, release the button
    // whatever ended the wait; a wait that did not end at rest ends the tick.
    HoldMouseButton,
    StepBy,             // by delta
    TypeKeyListEntry,   // the entry at row
    WaitForRelease,
    EndTick,            // at once, for the decision's failure ("" at a bound of the step size)
  };
  Kind kind = Kind::EndTick;
  platform::MouseButton button = platform::MouseButton::Left;  // HoldMouseButton
  int delta = 0;                                               // StepBy
  int row = -1;                                                // TypeKeyListEntry
};

struct ButtonDecision {
  // A mouse button or a step, a key-list entry, a wait: three at most.
  DecisionList<ButtonAction, 3> actions;
  QString failure;  // why EndTick ends the tick
};

// Captions are read as whole numbers under locale; without one, under the user's,
// looked up only when a caption is read (most ticks read none).
ButtonDecision decideButtons(const ButtonSettings& settings,
                             const platform::ControllerReading& reading, const QLocale& locale);
ButtonDecision decideButtons(const ButtonSettings& settings,
                             const platform::ControllerReading& reading);

// Why a tick ends when the key list entry keyText could not be typed.
QString untypableEntryFailure(const QString& keyText);

}  // namespace vornic::emulation
