// Each part of reading a number, alone: what it reads at the start of a text,
// what it writes for from_chars, and where it stops.
#include "persistence/number_scanner.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <string>

namespace vornic::persistence {
namespace {

enum class Part { Sign, IntegerDigits, Fraction, Exponent };

struct PartRow {
  QLocale locale;
  QString text;
  Part part;
  std::string written;
  int result;  // the digits read; for Exponent 1 when it is well formed, else 0
  qsizetype stopsAt;
};

int readPart(NumberScanner& scanner, Part part) {
  switch (part) {
    case Part::Sign: scanner.readSign(); return 0;
    case Part::IntegerDigits: return scanner.readIntegerDigits();
    case Part::Fraction: return scanner.readFraction();
    case Part::Exponent: return scanner.readExponent() ? 1 : 0;
  }
  return -1;
}

TEST(NumberScanner, EachPartReadsItsOwnAndStopsBeforeTheRest) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  const QLocale french(QLocale::French, QLocale::France);
  const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
  const QLocale persian(QLocale::Persian, QLocale::Iran);
  const QString arabicMinus = arabic.negativeSign();
  ASSERT_GT(arabicMinus.size(), 1);
  const PartRow rows[] = {
      {english, "-5", Part::Sign, "-", 0, 1},
      {english, "+5", Part::Sign, "", 0, 1},
      {english, "5", Part::Sign, "", 0, 0},
      {arabic, arabicMinus + "5", Part::Sign, "-", 0, arabicMinus.size()},
      {english, "1,234,567.5", Part::IntegerDigits, "1234567", 7, 9},
      {english, ",12", Part::IntegerDigits, "", 0, 0},        // no separator before a digit
      {english, "1,,2", Part::IntegerDigits, "1", 1, 1},      // nor two in a row
      {english, "12,", Part::IntegerDigits, "12", 2, 2},      // nor one at the end
      {french, "1 234", Part::IntegerDigits, "1234", 4, 5},   // a plain blank for its narrow one
      {german, "1'234", Part::IntegerDigits, "1", 1, 1},      // an apostrophe is not German grouping
      {arabic, QString::fromUtf8("\u0664\u0662"), Part::IntegerDigits, "42", 2, 2},
      {german, ",25", Part::Fraction, ".25", 2, 3},
      {german, ",", Part::Fraction, ".", 0, 1},
      {english, ",25", Part::Fraction, "", 0, 0},
      {english, "e-3", Part::Exponent, "e-3", 1, 3},
      {english, "E+12", Part::Exponent, "e12", 1, 4},
      {english, "e", Part::Exponent, "e", 0, 1},
      {english, "x", Part::Exponent, "", 1, 0},               // no exponent is well formed
      {persian, QString::fromUtf8("\u00D7\u06F1\u06F0^\u06F3"), Part::Exponent, "e3", 1, 5},
  };
  for (const PartRow& row : rows) {
    SCOPED_TRACE(row.locale.name().toStdString() + " \"" + row.text.toStdString() + "\" part " +
                 std::to_string(static_cast<int>(row.part)));
    AsciiBuffer out(row.text.size());
    NumberScanner scanner(row.text, symbolsOf(row.locale), out);
    EXPECT_EQ(readPart(scanner, row.part), row.result);
    EXPECT_EQ(std::string(out.view()), row.written);
    EXPECT_EQ(scanner.position(), row.stopsAt);
  }
}

}  // namespace
}  // namespace vornic::persistence
