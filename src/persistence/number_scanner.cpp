#include "persistence/number_scanner.h"

namespace vornic::persistence {

LocaleSymbols::LocaleSymbols(const QLocale& l)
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

const LocaleSymbols& symbolsOf(const QLocale& locale) {
  thread_local LocaleSymbols cached{locale};
  if (cached.locale != locale) cached = LocaleSymbols{locale};
  return cached;
}

bool NumberScanner::startsWithAt(qsizetype i, const QString& what) const {
  return !what.isEmpty() && text_.sliced(i).startsWith(what);
}

int NumberScanner::digitAt(qsizetype i) const {
  if (i >= text_.size()) return -1;
  const char16_t c = text_[i].unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (symbols_.zero != u'0' && c >= symbols_.zero && c <= symbols_.zero + 9) return c - symbols_.zero;
  return -1;
}

// Length of the sign at i (0 when there is none); sets negative.
qsizetype NumberScanner::signAt(qsizetype i, bool& negative) const {
  negative = false;
  if (startsWithAt(i, symbols_.minus)) {
    negative = true;
    return symbols_.minus.size();
  }
  if (startsWithAt(i, symbols_.plus)) return symbols_.plus.size();
  if (i < text_.size() && text_[i] == u'-') {
    negative = true;
    return 1;
  }
  if (i < text_.size() && text_[i] == u'+') return 1;
  return 0;
}

// Length of a group separator at i (0 when there is none). Users type a plain
// blank or apostrophe where the locale wants its typographic cousin.
qsizetype NumberScanner::groupAt(qsizetype i) const {
  if (symbols_.rejectGroup || i >= text_.size()) return 0;
  if (startsWithAt(i, symbols_.group)) return symbols_.group.size();
  const char16_t c = text_[i].unicode();
  if (symbols_.spaceGroup && (c == u' ' || c == u'\u00A0' || c == u'\u202F')) return 1;
  if (symbols_.apostropheGroup && (c == u'\'' || c == u'\u2019')) return 1;
  return 0;
}

// Length of the exponent mark at i: e / E, or the locale's own symbol as its
// numbers are written; 0 when there is none.
qsizetype NumberScanner::exponentMarkAt(qsizetype i) const {
  if (i < text_.size() && (text_[i] == u'e' || text_[i] == u'E')) return 1;
  if (startsWithAt(i, symbols_.exponential)) return symbols_.exponential.size();
  return 0;
}

int NumberScanner::readDigits() {
  int count = 0;
  for (int d; (d = digitAt(position_)) >= 0; ++position_, ++count) out_.push(static_cast<char>('0' + d));
  return count;
}

void NumberScanner::readSign() {
  bool negative = false;
  position_ += signAt(position_, negative);
  if (negative) out_.push('-');
}

int NumberScanner::readIntegerDigits() {
  int count = 0;
  for (;;) {
    count += readDigits();
    // A separator counts only between two digits.
    const qsizetype g = count > 0 ? groupAt(position_) : 0;
    if (g == 0 || digitAt(position_ + g) < 0) return count;
    position_ += g;
  }
}

int NumberScanner::readFraction() {
  if (!startsWithAt(position_, symbols_.decimal)) return 0;
  position_ += symbols_.decimal.size();
  out_.push('.');
  return readDigits();
}

bool NumberScanner::readExponent() {
  const qsizetype mark = exponentMarkAt(position_);
  if (mark == 0) return true;
  position_ += mark;
  bool negative = false;
  position_ += signAt(position_, negative);
  out_.push('e');
  if (negative) out_.push('-');
  return readDigits() > 0;
}

}  // namespace vornic::persistence
