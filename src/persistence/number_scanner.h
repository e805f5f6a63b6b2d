#pragma once
// The parts of reading a user's number, each readable and testable on its own:
// the locale's symbols, and a scanner that reads one part at a time and writes
// what it read as a plain ASCII number ("-1234.5e-3") for std::from_chars.
#include <QLocale>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>

namespace vornic::persistence {

// The rewrite never grows the text, so a small stack buffer serves every
// ordinary input; only long texts go to the heap.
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

  explicit LocaleSymbols(const QLocale& l);
};

const LocaleSymbols& symbolsOf(const QLocale& locale);

// Reads a number written under a locale from the start of text (blanks at the
// ends already cut off), one part after the other; each part reads what it can at
// the current position, moves past it and writes it to out.
class NumberScanner {
 public:
  NumberScanner(QStringView text, const LocaleSymbols& symbols, AsciiBuffer& out)
      : text_(text), symbols_(symbols), out_(out) {}

  qsizetype position() const { return position_; }
  bool atEnd() const { return position_ == text_.size(); }

  // An optional sign, the locale's or + / -.
  void readSign();
  // Digits, ASCII or the locale's, with group separators between two of them;
  // how many digits.
  int readIntegerDigits();
  // The decimal point and the digits after it; how many digits (0 without a point).
  int readFraction();
  // An optional exponent: e, E or the locale's symbol, a sign, digits. False when
  // the mark has no digits after it.
  bool readExponent();

 private:
  int digitAt(qsizetype i) const;
  qsizetype signAt(qsizetype i, bool& negative) const;
  qsizetype groupAt(qsizetype i) const;
  qsizetype exponentMarkAt(qsizetype i) const;
  bool startsWithAt(qsizetype i, const QString& what) const;
  int readDigits();

  QStringView text_;
  const LocaleSymbols& symbols_;
  AsciiBuffer& out_;
  qsizetype position_ = 0;
};

}  // namespace vornic::persistence
