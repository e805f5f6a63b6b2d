#pragma once
// The pointer options beyond the designed window, as a tick reads them from their
// controls, and the ranges their values are checked against when read. Each
// option is off by default; an option whose value is out of range is off too, so
// that a bad value is never acted on.
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace vornic::emulation {

enum class DwellClick : std::uint8_t { Left, Double, Right };

struct PointerOptions {
  // Speeds shared by the ramp and by deflection, in pixels a second.
  double slowSpeed = 0, topSpeed = 0;
  bool ramp = false;
  double rampSeconds = 0;  // from the slow speed to the top speed
  double curve = 1;        // 1 a straight ramp; above 1 slower at first
  bool deflection = false;
  double fullSpeedAt = 1;  // the share of the travel past the threshold that gives the top speed
  bool precision = false;
  std::uint32_t precisionCode = 0;
  double precisionShare = 1;
  bool dragLock = false;
  std::uint32_t dragLockCode = 0;
  bool dwell = false;
  double dwellRadius = 0;  // pixels
  double dwellSeconds = 0;
  DwellClick dwellClick = DwellClick::Left;
  std::optional<std::uint32_t> dwellCancelCode;
  bool scroll = false;
  std::uint32_t scrollUpCode = 0, scrollDownCode = 0;
  std::optional<std::uint32_t> scrollLeftCode, scrollRightCode;
  double scrollSlow = 0, scrollTop = 0;  // wheel clicks a second; ramps as the pointer does
  bool scrollStick = false;              // the second stick scrolls, at the scroll speeds
  double repeatIgnoreSeconds = 0;        // 0: every press counts
  double smoothingSeconds = 0;           // 0: the stick is not smoothed

  // The direction poll moves the pointer its own way.
  bool pacesMotion() const { return ramp || deflection; }
  bool changesMotion() const { return pacesMotion() || precision || smoothingSeconds > 0; }
  friend bool operator==(const PointerOptions&, const PointerOptions&) = default;
};

// One value an option reads, with its range. Button codes have no range beyond
// being a whole number from 1 up.
struct OptionField {
  const char* key;     // in the settings store, and the control's object name
  const char* name;    // as the page labels it
  double min, max;
  bool wholeCode;      // a button code
};

// The fields in the order of optionFields().
enum class Field : std::size_t {
  SlowSpeed, TopSpeed, RampTime, Curve, FullSpeedAt, PrecisionCode, PrecisionSpeed, DragLockCode,
  DwellRadius, DwellTime, DwellCancelCode, ScrollUpCode, ScrollDownCode, ScrollLeftCode, ScrollRightCode,
  ScrollSpeed, ScrollTopSpeed, RepeatIgnore, Smoothing,
};

std::span<const OptionField> optionFields();
const OptionField* findOptionField(const char* key);

// The value of text for field, or why it cannot be used. An empty text is no value
// (std::nullopt and no message) for codes that may be left empty.
struct OptionValue {
  std::optional<double> value;
  QString refusal;  // empty when the text is usable
};
OptionValue checkOptionValue(const OptionField& field, const QString& text, const QLocale& locale);

}  // namespace vornic::emulation
