#pragma once
// The controls that hold the pointer options, and how a tick reads them: each
// switch first, and the values only of the options that are on, each checked as
// it is read. An option whose value is refused acts as if it were off.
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

  // The last text each value was read from and what it gave: a tick compares
  // the text it reads with it and reads the number anew only when it differs.
  struct LastRead {
    QString text;
    std::optional<double> value;
    bool valid = false;
  };
  mutable std::array<LastRead, kOptionFieldCount> lastRead{};
};

// The options as they stand; all off where controls has none.
PointerOptions readPointerOptions(const PointerOptionControls* controls);

}  // namespace vornic::emulation
