#pragma once
// The controls that hold the pointer options, and how a tick reads them: each
// switch first, and the values only of the options that are on, each checked as
// it is read. An option whose value is refused acts as if it were off.
#include <QLocale>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

#include "emulation/pointer_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;

namespace vornic::emulation {

inline constexpr std::size_t kOptionFieldCount = 19;

struct PointerOptionControls {
  QCheckBox* ramp = nullptr;
  QCheckBox* deflection = nullptr;
  QCheckBox* precision = nullptr;
  QCheckBox* dragLock = nullptr;
  QCheckBox* dwell = nullptr;
  QCheckBox* scroll = nullptr;
  QCheckBox* scrollStick = nullptr;
  QCheckBox* tremor = nullptr;
  QComboBox* dwellClick = nullptr;  // Left, Double, Right in that order
  // One text box for each of optionFields(), in its order.
  std::array<QLineEdit*, kOptionFieldCount> values{};
  QLabel* dwellStatus = nullptr;  // says while a dwell click waits
  // Tells the screen reader of a dwell's wait wherever the focus is, as the
  // status label alone cannot (only the focused control's changes are spoken).
  std::function<void(const QString&)> sayDwell;

  // What each value's text gave when it was last read, and under which locale:
  // forgotten by the box's own textChanged (see followValueChanges), so that a
  // tick reads a box's text only after it changed.
  struct LastRead {
    QLocale locale;
    std::optional<double> value;
    bool valid = false;
  };
  mutable std::array<LastRead, kOptionFieldCount> lastRead{};
};

// Makes each value box forget what it last gave when its text changes, however
// it changes (typed, loaded, set by code). Once, when the boxes are made.
void followValueChanges(const PointerOptionControls& controls, QObject* context);

// The options as they stand; all off where controls has none.
PointerOptions readPointerOptions(const PointerOptionControls* controls);

}  // namespace vornic::emulation
