#include "persistence/numbers.h"

#include "persistence/number_scanner.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace vornic::persistence {
namespace {

// Both readers rewrite the text as a plain ASCII number ("-1234.5e-3") and leave
// the arithmetic to std::from_chars.

// Decimal order of magnitude of a normalised number: the k with 10^(k-1) <= |x| < 10^k.
// Only consulted when from_chars reports a result out of range, to tell an
// overflow from an underflow.
long long decimalMagnitude(std::string_view ascii) {
  std::size_t i = 0;
  if (i < ascii.size() && ascii[i] == '-') ++i;
  long long significantIntDigits = 0;
  long long fractionZeros = 0;
  bool seenNonZero = false;
  for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
    if (ascii[i] != '0') seenNonZero = true;
    if (seenNonZero) ++significantIntDigits;
  }
  if (i < ascii.size() && ascii[i] == '.') {
    for (++i; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
      if (!seenNonZero && ascii[i] == '0') {
        ++fractionZeros;
      } else {
        seenNonZero = true;
      }
    }
  }
  long long exponent = 0;
  if (i < ascii.size() && ascii[i] == 'e') {
    ++i;
    bool negative = false;
    if (i < ascii.size() && ascii[i] == '-') {
      negative = true;
      ++i;
    }
    constexpr long long kSaturation = 1'000'000'000;  // far beyond any double exponent
    for (; i < ascii.size(); ++i) {
      if (exponent < kSaturation) exponent = exponent * 10 + (ascii[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return (significantIntDigits > 0 ? significantIntDigits : -fractionZeros) + exponent;
}

struct Converted {
  double value = 0.0;
  bool overflow = false;
};

Converted convert(std::string_view ascii) {
  Converted out;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), out.value);
  (void)end;  // the scanners hand over exactly one number, nothing after it
  if (ec == std::errc::result_out_of_range) {
    const bool negative = !ascii.empty() && ascii.front() == '-';
    out.overflow = decimalMagnitude(ascii) > 0;
    const double magnitude = out.overflow ? std::numeric_limits<double>::infinity() : 0.0;
    out.value = negative ? -magnitude : magnitude;
  }
  return out;
}

QStringView withoutOuterBlanks(QStringView text) {
  const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

}  // namespace

std::optional<double> readNumber(QStringView text, const QLocale& locale) {
  const QStringView s = withoutOuterBlanks(text);
  if (s.isEmpty()) return std::nullopt;
  AsciiBuffer out(s.size());
  NumberScanner scanner(s, symbolsOf(locale), out);
  scanner.readSign();
  const int mantissaDigits = scanner.readIntegerDigits() + scanner.readFraction();
  if (mantissaDigits == 0 || !scanner.readExponent() || !scanner.atEnd()) return std::nullopt;
  const Converted c = convert(out.view());
  if (c.overflow) return std::nullopt;
  return c.value;
}

std::optional<std::int32_t> readWholeNumber(QStringView text, const QLocale& locale) {
  const std::optional<double> value = readNumber(text, locale);
  if (!value) return std::nullopt;
  return roundToInt32(*value);
}

double LeadingNumber(QStringView text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  // The character at the next position that is not skipped; 0 at the end.
  const auto peek = [&]() -> char16_t {
    while (i < n) {
      const char16_t c = text[i].unicode();
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return c;
      ++i;
    }
    return 0;
  };
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };

  AsciiBuffer out(n);
  if (const char16_t c = peek(); c == u'+' || c == u'-') {
    if (c == u'-') out.push('-');
    ++i;
  }
  int mantissaDigits = 0;
  for (char16_t c; isDigit(c = peek()); ++i, ++mantissaDigits) out.push(static_cast<char>(c));
  if (peek() == u'.') {
    ++i;
    out.push('.');
    for (char16_t c; isDigit(c = peek()); ++i, ++mantissaDigits) out.push(static_cast<char>(c));
  }
  if (mantissaDigits == 0) return 0.0;

  if (const char16_t c = peek(); c == u'e' || c == u'E' || c == u'd' || c == u'D') {
    ++i;
    const std::size_t mantissaEnd = out.size();
    out.push('e');
    if (const char16_t sign = peek(); sign == u'+' || sign == u'-') {
      if (sign == u'-') out.push('-');
      ++i;
    }
    int exponentDigits = 0;
    for (char16_t d; isDigit(d = peek()); ++i, ++exponentDigits) out.push(static_cast<char>(d));
    // "5e" is the number 5 followed by other text.
    if (exponentDigits == 0) out.truncate(mantissaEnd);
  }
  return convert(out.view()).value;
}

std::optional<std::int32_t> roundToInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Explicit rather than std::nearbyint, which follows the floating-point
  // environment's rounding mode. value - floor(value) is exact for doubles.
  const double lower = std::floor(value);
  const double fraction = value - lower;
  double rounded = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) rounded = lower + 1.0;
  constexpr double kMin = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (rounded < kMin || rounded > kMax) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

}  // namespace vornic::persistence
