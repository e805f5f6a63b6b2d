/*
 * Holds the table of option fields and checks a typed text against its entry. The table is reached
 * by position through optionFields(), with Field as the index, or by key through
 * findOptionField(). checkOptionValue() gives either a number within the field's limits or a
 * refusal that quotes the field's name and the text, so callers can convert the number without
 * checking it again.
 */
#include "emulation/pointer_options.h"

#include <array>
#include <cmath>
#include <cstring>

#include "persistence/numbers.h"

namespace vornic::emulation {

namespace {
constexpr double kAnyCode = 4294967295.0;  // a button code is a whole bit mask
// Entries must stand in the order of Field, as readers index the table with it; two swapped
// entries would check each text against the other's limits. The minimum of 1 for codes keeps out
// 0, a mask that would ask for no button at all.
constexpr std::array kFields = {
    OptionField{"SlowSpeed", "Slow speed (pixels a second)", 1, 5000, false},
    OptionField{"TopSpeed", "Top speed (pixels a second)", 1, 20000, false},
    OptionField{"RampTime", "Time to top speed (ms)", 0, 10000, false},
    OptionField{"Curve", "Curve", 0.2, 5, false},
    OptionField{"FullSpeedAt", "Full speed at (% of the travel past the threshold)", 5, 100, false},
    OptionField{"PrecisionCode", "Precision button code", 1, kAnyCode, true},
    OptionField{"PrecisionSpeed", "Precision speed (%)", 1, 100, false},
    OptionField{"DragLockCode", "Drag lock button code", 1, kAnyCode, true},
    OptionField{"DwellRadius", "Dwell radius (pixels)", 1, 200, false},
    OptionField{"DwellTime", "Dwell time (ms)", 200, 5000, false},
    OptionField{"DwellCancelCode", "Dwell cancel button code", 1, kAnyCode, true},
    OptionField{"ScrollUpCode", "Scroll up button code", 1, kAnyCode, true},
    OptionField{"ScrollDownCode", "Scroll down button code", 1, kAnyCode, true},
    OptionField{"ScrollLeftCode", "Scroll left button code", 1, kAnyCode, true},
    OptionField{"ScrollRightCode", "Scroll right button code", 1, kAnyCode, true},
    OptionField{"ScrollSpeed", "Scroll speed (wheel clicks a second)", 0.5, 100, false},
    OptionField{"ScrollTopSpeed", "Top scroll speed with the ramp (wheel clicks a second)", 0.5, 200, false},
    OptionField{"RepeatIgnore", "Ignore a repeated press within (ms)", 0, 1000, false},
    OptionField{"Smoothing", "Smooth the stick over (ms)", 0, 200, false},
};
}  // namespace

// Catches an entry added on one side only, not a difference in order. kOptionFieldCount has to
// grow with them too.
static_assert(kFields.size() == static_cast<std::size_t>(Field::Smoothing) + 1);

std::span<const OptionField> optionFields() { return kFields; }

// Matches the key exactly, case included, and gives null when there is none. The result points
// into the static table, so it stays valid and is not to be freed.
const OptionField* findOptionField(const char* key) {
  for (const OptionField& f : kFields) {
    if (std::strcmp(f.key, key) == 0) return &f;
  }
  return nullptr;
}

OptionValue checkOptionValue(const OptionField& field, const QString& text, const QLocale& locale) {
  const QString name = QString::fromLatin1(field.name);
  if (text.trimmed().isEmpty()) {
    if (field.wholeCode) return {};
    return {std::nullopt, QStringLiteral("\"%1\" needs a number.").arg(name)};
  }
  const std::optional<double> number = persistence::readNumber(text, locale);
  // Whole codes go first because their refusal names no upper limit; 2.5, 0 and 4294967296 all end
  // here.
  if (field.wholeCode) {
    // Codes are compared whole, so a fraction would never match anything.
    if (!number || *number != std::floor(*number) || *number < field.min || *number > field.max) {
      return {std::nullopt,
              QStringLiteral("\"%1\" must be a button code, a whole number from 1 up; \"%2\" is not.")
                  .arg(name, text)};
    }
    return {number, {}};
  }
  // Both limits are allowed: a dwell time of 200 passes and 199 is refused. Put as a negated
  // range, the test would also refuse a NaN, for which each comparison is false.
  if (!number || !(*number >= field.min && *number <= field.max)) {
    // All four parts go into one arg() call, so a "%1" typed by the user is shown as it is rather
    // than replaced.
    return {std::nullopt, QStringLiteral("\"%1\" must be a number from %2 to %3; \"%4\" is not.")
                              .arg(name, locale.toString(field.min), locale.toString(field.max), text)};
  }
  return {number, {}};
}

}  // namespace vornic::emulation
