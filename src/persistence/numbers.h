#pragma once
// How texts become numbers.
//   readNumber: a text typed by the user (threshold, button code), read whole under
//     the user's locale: blanks at either end, optional sign, digits with optional
//     group separators, optional decimal part, optional exponent (e, E or the locale's
//     own exponent symbol, as in Arabic or Persian). Anything else fails.
//     Digits may be ASCII or the locale's own; where the locale groups with a
//     no-break space or a typographic apostrophe, a plain blank or ' does as well.
//   LeadingNumber: the number a text begins with, blanks skipped anywhere, period as
//     the decimal point whatever the locale; 0 when there is none, an infinity
//     when it lies beyond the double range (so that rounding it fails).
#include <QLocale>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace vornic::persistence {

std::optional<double> readNumber(QStringView text, const QLocale& locale = QLocale());

// readNumber rounded half to even; fails outside the signed 32-bit range.
std::optional<std::int32_t> readWholeNumber(QStringView text, const QLocale& locale = QLocale());

double LeadingNumber(QStringView text);

// Round half to even; nullopt when the result does not fit a signed 32-bit integer
// (NaN and infinities included).
std::optional<std::int32_t> roundToInt32(double value);

}  // namespace vornic::persistence
