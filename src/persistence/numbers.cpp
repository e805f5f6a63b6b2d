#include "persistence/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace vornic::persistence {
namespace {

// Both readers rewrite the text as a plain ASCII number ("-1234.5e-3") and leave
// the arithmetic to std::from_chars. The rewrite never grows the text, so a small
// stack buffer serves every ordinary input; only long texts go to the heap.
class AsciiBuffer {
 public:
  explicit AsciiBuffer(qsizetype capacity) {
    if (capacity > static_cast<qsizetype>(sizeof(small_))) {
      large_.resize(static_cast<std::size_t>(capacity));
      data_ = large_.data();
    }
  }
  AsciiBuffer(const AsciiBuffer&) = delete;
  AsciiBuffer& operator=(const AsciiBuffer&) = delete;

  void push(char c) { data_[size_++] = c; }
  std::size_t size() const { return size_; }
  void truncate(std::size_t size) { size_ = size; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char small_[64];
  std::string large_;
  char* data_ = small_;
  std::size_t size_ = 0;
};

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

// The parts of a locale that number reading needs. QLocale hands them out as
// fresh QStrings, so they are kept for the last locale seen instead of being
// asked for on every call.
struct LocaleSymbols {
  QLocale locale;
  QString minus;
  QString plus;
  QString decimal;
  QString group;
  QString exponential;  // "E" in most locales, a word or "×10^" in some
  char16_t zero = u'0';    // the locale's own zero digit, when it has one in the BMP
  bool spaceGroup = false;       // group separator is a kind of blank
  bool apostropheGroup = false;  // group separator is a kind of apostrophe
  bool rejectGroup = false;

  explicit LocaleSymbols(const QLocale& l)
      : locale(l),
        minus(l.negativeSign()),
        plus(l.positiveSign()),
        decimal(l.decimalPoint()),
        group(l.groupSeparator()),
        exponential(l.exponential()),
        rejectGroup(l.numberOptions().testFlag(QLocale::RejectGroupSeparator)) {
    const QString z = l.zeroDigit();
    if (z.size() == 1) zero = z.front().unicode();
    if (group.size() == 1) {
      const char16_t g = group.front().unicode();
      spaceGroup = g == u' ' || g == u'\u00A0' || g == u'\u202F';
      apostropheGroup = g == u'\'' || g == u'\u2019';
    }
  }
};

const LocaleSymbols& symbolsOf(const QLocale& locale) {
  thread_local LocaleSymbols cached{locale};
  if (cached.locale != locale) cached = LocaleSymbols{locale};
  return cached;
}

bool startsWithAt(QStringView text, qsizetype pos, const QString& what) {
  return !what.isEmpty() && text.sliced(pos).startsWith(what);
}

}  // namespace

std::optional<double> readNumber(QStringView text, const QLocale& locale) {
  const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  if (begin == end) return std::nullopt;
  const QStringView s = text.sliced(begin, end - begin);
  const qsizetype n = s.size();

  const LocaleSymbols& sym = symbolsOf(locale);
  const auto digitAt = [&](qsizetype i) -> int {
    if (i >= n) return -1;
    const char16_t c = s[i].unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (sym.zero != u'0' && c >= sym.zero && c <= sym.zero + 9) return c - sym.zero;
    return -1;
  };
  // Length of the sign at i (0 when there is none); sets negative.
  const auto signAt = [&](qsizetype i, bool& negative) -> qsizetype {
    negative = false;
    if (startsWithAt(s, i, sym.minus)) {
      negative = true;
      return sym.minus.size();
    }
    if (startsWithAt(s, i, sym.plus)) return sym.plus.size();
    if (i < n && s[i] == u'-') {
      negative = true;
      return 1;
    }
    if (i < n && s[i] == u'+') return 1;
    return 0;
  };
  // Length of a group separator at i (0 when there is none). Users type a plain
  // blank or apostrophe where the locale wants its typographic cousin.
  const auto groupAt = [&](qsizetype i) -> qsizetype {
    if (sym.rejectGroup || i >= n) return 0;
    if (startsWithAt(s, i, sym.group)) return sym.group.size();
    const char16_t c = s[i].unicode();
    if (sym.spaceGroup && (c == u' ' || c == u'\u00A0' || c == u'\u202F')) return 1;
    if (sym.apostropheGroup && (c == u'\'' || c == u'\u2019')) return 1;
    return 0;
  };

  AsciiBuffer out(n);
  qsizetype i = 0;
  bool negative = false;
  i += signAt(i, negative);
  if (negative) out.push('-');

  int mantissaDigits = 0;
  for (;;) {
    if (const int d = digitAt(i); d >= 0) {
      out.push(static_cast<char>('0' + d));
      ++mantissaDigits;
      ++i;
      continue;
    }
    // A separator counts only between two digits of the integer part.
    const qsizetype g = mantissaDigits > 0 ? groupAt(i) : 0;
    if (g > 0 && digitAt(i + g) >= 0) {
      i += g;
      continue;
    }
    break;
  }
  if (startsWithAt(s, i, sym.decimal)) {
    i += sym.decimal.size();
    out.push('.');
    for (int d; (d = digitAt(i)) >= 0; ++i) {
      out.push(static_cast<char>('0' + d));
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return std::nullopt;

  // The locale's own exponent symbol, as its numbers are written, or e / E.
  qsizetype exponentMark = 0;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    exponentMark = 1;
  } else if (startsWithAt(s, i, sym.exponential)) {
    exponentMark = sym.exponential.size();
  }
  if (exponentMark > 0) {
    i += exponentMark;
    bool negativeExponent = false;
    i += signAt(i, negativeExponent);
    out.push('e');
    if (negativeExponent) out.push('-');
    int exponentDigits = 0;
    for (int d; (d = digitAt(i)) >= 0; ++i) {
      out.push(static_cast<char>('0' + d));
      ++exponentDigits;
    }
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;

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
