/*
 * Runs tables of texts and values through four number functions and compares the results exactly.
 * readNumber follows the rules of a locale and gives nullopt for text it refuses; readWholeNumber
 * takes the same kind of text and also rounds it into the signed 32-bit range. LeadingNumber takes
 * no locale and gives a plain double, 0 when the text begins with no number, while roundToInt32
 * covers the rounding alone. Most readNumber tables go through expectReads, and two shared
 * locales, English and German, serve wherever the roles of comma and period matter.
 */
#include "persistence/numbers.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vornic::persistence {
namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
// The value LeadingNumber gives on overflow, as for "1e999". readNumber refuses such text instead.
constexpr double kInf = std::numeric_limits<double>::infinity();

// An empty optional differs from one holding 0.0, so refusing "" and reading "0" are distinct
// outcomes. Negative zero equals zero in this comparison, so the sign of a zero result goes
// unchecked.
struct NumberRow {
  QString text;
  std::optional<double> expected;  // nullopt: the text must be refused
};

void expectReads(const QLocale& locale, const std::vector<NumberRow>& rows) {
  for (const NumberRow& row : rows) {
    // All rows fail on the same source line, so the trace adds the locale and the text to tell
    // them apart.
    SCOPED_TRACE(locale.name().toStdString() + " \"" + row.text.toStdString() + "\"");
    EXPECT_EQ(readNumber(row.text, locale), row.expected);
  }
}

// Language and country are both named, so the results do not hang on the locale of the machine
// that runs the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(ReadNumber, EnglishAcceptsWholeNumbersWithSeparatorsFractionsAndExponents) {
  // Commas are dropped between digits of the whole part, wherever they stand, and the exponent
  // applies afterwards: "1,000e-3" is 1000 × 0.001 = 1. Digits may be absent on one side of the
  // point but not on both, as "." in the next test shows.
  expectReads(kEnglish, {
                            {"0", 0.0},
                            {"42", 42.0},
                            {"007", 7.0},
                            {" \t 42 \t", 42.0},
                            {"-5", -5.0},
                            {"+5", 5.0},
                            {"32767", 32767.0},
                            {"1,234", 1234.0},
                            {"1,234,567.25", 1234567.25},
                            {"1,2", 12.0},  // separators are placed freely between digits
                            {"0.5", 0.5},
                            {".5", 0.5},
                            {"5.", 5.0},
                            {"-.25", -0.25},
                            {"1e3", 1000.0},
                            {"1E+3", 1000.0},
                            {"2.5e-1", 0.25},
                            {"5.e2", 500.0},
                            {"1,000e-3", 1.0},
                            {"0.1", 0.1},
                            {"1.7976931348623157e308", std::numeric_limits<double>::max()},
                            {"1e-400", 0.0},  // underflow is a tiny number, not an error
                        });
}

TEST(ReadNumber, EnglishRefusesEverythingElse) {
  const std::vector<QString> garbage = {
      "",      " ",    "\t \t", "-",     "+",       ".",     "-.",      "e5",    ".e5",
      "abc",   "12abc", "abc12", "1 2",  "1\n",     "\n1",   "inf",     "-inf",  "Infinity",
      "nan",   "NaN",  "0x10",  "0X1A",  "1.2.3",   "1..2",  ",1",      "1,",    "1,,2",
      "-,1",   "1,.5", "1.5,0", "1.,5",  "1e",      "1e+",   "1e-",     "1e5.5", "1e1,0",
      "1ee5",  "--5",  "+-5",   "-+5",   "5-",      "5+",    "- 5",     "1e400", "-1e400",
      "1.8e308", "1 000", "1\u00A0000", "\u22125", "\uFF11\uFF12",
  };
  std::vector<NumberRow> rows;
  for (const QString& text : garbage) rows.push_back({text, std::nullopt});
  expectReads(kEnglish, rows);
}

TEST(ReadNumber, GermanUsesDecimalCommaAndPeriodGrouping) {
  // The two marks swap roles, so "1.5" reads as 15, and "1,234.5" fails because its period comes
  // after the decimal comma. A separator still needs a digit on both sides, which rules out "1.",
  // ".5" and "1..000".
  expectReads(kGerman, {
                           {"1,5", 1.5},
                           {",5", 0.5},
                           {"-2,", -2.0},
                           {"1.234,5", 1234.5},
                           {"1.234.567", 1234567.0},
                           {"1.5", 15.0},  // the period groups digits here
                           {"-1,5e2", -150.0},
                           {" 3,25E-2 ", 0.0325},
                           {"1,234.5", std::nullopt},  // a separator in the decimal part
                           {"1,2,3", std::nullopt},
                           {"1.", std::nullopt},
                           {".5", std::nullopt},
                           {"1..000", std::nullopt},
                           {"1.000.", std::nullopt},
                           {"", std::nullopt},
                           {"ein", std::nullopt},
                           {"1,5 €", std::nullopt},
                       });
}

TEST(ReadNumber, LocaleSpecificSignsDigitsAndBlankSeparators) {
  // French groups with a narrow no-break space; a plain blank or a no-break space
  // typed instead is taken as the same separator.
  const QLocale french(QLocale::French, QLocale::France);
  // A blank can be a separator or padding, and its place decides: between two digits it groups, at
  // either end it is trimmed. Two in a row fail like a doubled comma, and a tab never groups.
  expectReads(french, {
                          {QString::fromUtf8("1\u202F234,5"), 1234.5},
                          {QString::fromUtf8("1\u00A0234,5"), 1234.5},
                          {"1 234,5", 1234.5},
                          {"1  234", std::nullopt},
                          {"1 ", 1.0},  // a trailing blank is trimmed, not a separator
                          {" 1", 1.0},
                          {"1\t234", std::nullopt},
                      });
  // Swedish writes the minus as U+2212; the ASCII hyphen is still understood.
  const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
  // The locale's minus also counts inside the exponent: the third row is 1e-2, or 0.01. A sign
  // with no digit is refused.
  expectReads(swedish, {
                           {QString::fromUtf8("\u22125"), -5.0},
                           {"-5", -5.0},
                           {QString::fromUtf8("1e\u22122"), 0.01},
                           {QString::fromUtf8("\u2212"), std::nullopt},
                       });
  // Arabic (Egypt): its own digits, decimal separator and a two-unit minus sign.
  const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
  const QString minus = arabic.negativeSign();
  // Guards the premise of the rows below: with a minus of one UTF-16 unit they would no longer
  // exercise a longer sign.
  ASSERT_GT(minus.size(), 1);
  // Local and ASCII digits are both understood. In the third row U+066C groups and U+066B is the
  // decimal mark, giving 1234.5. The exponent word needs digits on both sides, so the last two
  // rows are refused.
  expectReads(arabic, {
                          {QString::fromUtf8("\u0664\u0662"), 42.0},
                          {"42", 42.0},
                          {QString::fromUtf8("\u0661\u066C\u0662\u0663\u0664\u066B\u0665"), 1234.5},
                          {minus + QString::fromUtf8("\u0667"), -7.0},
                          {QString::fromUtf8("\u0661\u066B\u066B\u0662"), std::nullopt},
                          // its exponent is a word, not E
                          {QString::fromUtf8("\u0661\u0627\u0633\u0663"), 1000.0},
                          {QString::fromUtf8("\u0661\u0627\u0633") + minus +
                               QString::fromUtf8("\u0662"),
                           0.01},
                          {"1E3", 1000.0},
                          {QString::fromUtf8("\u0661\u0627\u0633"), std::nullopt},
                          {QString::fromUtf8("\u0627\u0633\u0663"), std::nullopt},
                      });
  // Persian writes the exponent as "×۱۰^", digits inside it.
  const QLocale persian(QLocale::Persian, QLocale::Iran);
  // The 10 inside the exponent symbol must be taken as part of it and not as digits of the number:
  // the first row is 1 × 10^3 = 1000. The second row ends right after the symbol, with no
  // exponent, and is refused.
  expectReads(persian, {
                           {QString::fromUtf8("\u06F1\u00D7\u06F1\u06F0^\u06F3"), 1000.0},
                           {QString::fromUtf8("\u06F2\u066B\u06F5\u00D7\u06F1\u06F0^"),
                            std::nullopt},
                           {"2e3", 2000.0},
                       });
}

TEST(ReadNumber, EveryLocaleReadsBackItsOwnWriting) {
  // Whatever the locale writes, its user may type: grouping, signs, digits and the
  // exponent symbol as the locale has them.
  const std::vector<QLocale> locales = {
      kEnglish,
      kGerman,
      QLocale(QLocale::French, QLocale::France),
      QLocale(QLocale::German, QLocale::Switzerland),
      QLocale(QLocale::Arabic, QLocale::Egypt),
      QLocale(QLocale::Hindi, QLocale::India),
      QLocale(QLocale::Persian, QLocale::Iran),
      QLocale(QLocale::Bangla, QLocale::Bangladesh),
  };
  // Chosen for the extremes: 5e-324 is the smallest positive double, max() the largest, and
  // 123456789012345678 lies above 2^53, where not every whole number has its own double.
  const double values[] = {0.0,     -7.0,    1234567.25, -0.001, 2.5,
                           1e300,   -1.5e-20, 5e-324,    std::numeric_limits<double>::max(),
                           123456789012345678.0};
  for (const QLocale& locale : locales) {
    for (const double value : values) {
      // 'e' writes an exponent, 'f' never does, and 'g' picks between the two by magnitude. In
      // 'f', 1e300 becomes 301 digits plus separators, so long grouped text is covered as well.
      for (const char format : {'g', 'e', 'f'}) {
        // The shortest form has just enough digits to identify the same double, which is what
        // makes the exact comparison below valid.
        const QString written = locale.toString(value, format, QLocale::FloatingPointShortest);
        EXPECT_EQ(readNumber(written, locale), value)
            << locale.name().toStdString() << " '" << format << "' "
            << written.toStdString();
      }
    }
    EXPECT_EQ(readWholeNumber(locale.toString(kMin32), locale), kMin32) << locale.name().toStdString();
    EXPECT_EQ(readWholeNumber(locale.toString(kMax32), locale), kMax32) << locale.name().toStdString();
  }
}

TEST(ReadNumber, HonoursALocaleThatRejectsGroupSeparators) {
  // The option is set on a copy, so kEnglish keeps accepting separators for the other tests.
  QLocale strict = kEnglish;
  strict.setNumberOptions(QLocale::RejectGroupSeparator);
  expectReads(strict, {{"1234.5", 1234.5}, {"1,234.5", std::nullopt}});
}

TEST(ReadNumber, SwitchingLocalesBetweenCallsUsesEachCallersLocale) {
  // The locale's symbols are cached between calls; a different locale must not
  // be read with the symbols of the previous one.
  for (int round = 0; round < 2; ++round) {
    // The same text has a different value in each locale, so symbols left over from the previous
    // call would show: "1,5" read as German with English symbols would give 15 instead of 1.5.
    EXPECT_EQ(readNumber(u"1,5", kEnglish), 15.0);
    EXPECT_EQ(readNumber(u"1,5", kGerman), 1.5);
    EXPECT_EQ(readNumber(u"1.5", kEnglish), 1.5);
    EXPECT_EQ(readNumber(u"1.5", kGerman), 15.0);
  }
}

TEST(ReadNumber, LongTextsReadTheSameAsShortOnes) {
  const QString zeros(300, u'0');
  EXPECT_EQ(readNumber(zeros + "12.5", kEnglish), 12.5);
  // The 1 stands in the 301st decimal place, so its value is 10^-301 and the exponent brings it
  // back to exactly 1. Neither the small mantissa nor the large exponent may be judged by itself.
  EXPECT_EQ(readNumber("0." + zeros + "1e301", kEnglish), 1.0);
  EXPECT_EQ(readNumber("1" + zeros, kEnglish), 1e300);
  EXPECT_EQ(readNumber("1" + zeros + "0000000000", kEnglish), std::nullopt);  // 1e310
  // The bad character comes after 300 valid ones, so the text has to be examined to its end.
  EXPECT_EQ(readNumber(zeros + "x", kEnglish), std::nullopt);
  EXPECT_EQ(readNumber(QString(300, u' ') + "7" + QString(300, u'\t'), kEnglish), 7.0);
}

TEST(ReadWholeNumber, RoundsHalfToEvenAndKeepsToInt32) {
  struct Row {
    QString text;
    std::optional<std::int32_t> expected;
  };
  // The range is checked on the rounded value. 2147483647.4 rounds down and fits, while
  // 2147483647.5 is a tie whose even neighbour, 2147483648, is one too many. "2.5000001" is past
  // the tie and goes up to 3.
  const std::vector<Row> rows = {
      {"0", 0},
      {"7", 7},
      {"0.5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"2.5000001", 3},
      {"-0.4", 0},
      {"1e3", 1000},
      {"2147483647", kMax32},
      {"2147483647.4", kMax32},
      {"2147483647.5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483648", kMin32},
      {"-2147483648.5", kMin32},  // -2147483648 is the even neighbour
      {"-2147483648.6", std::nullopt},
      {"-2147483649", std::nullopt},
      {"1e10", std::nullopt},
      {"1e400", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"5abc", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    EXPECT_EQ(readWholeNumber(row.text, kEnglish), row.expected);
  }
  // German reads "2,5" as 2.5, which rounds to the even 2; with English symbols it would be 25.
  EXPECT_EQ(readWholeNumber(u"2,5", kGerman), 2);
  EXPECT_EQ(readWholeNumber(u"3,5", kGerman), 4);
  EXPECT_EQ(readWholeNumber(u"2.147.483.647", kGerman), kMax32);
}

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
  // The expected value is a plain double because this function has no refusal: "abc" and "" give
  // 0.
  struct Row {
    QString text;
    double expected;
  };
  // Reading stops at the first character that does not fit, and what came before counts: "1.2.3"
  // gives 1.2 and "0x10" gives 0. Blanks and line breaks are skipped even inside the number, so "1
  // 2" is 12 and "5 e 2" is 500. The exponent letter may be e or d in either case, but without
  // digits after it the exponent is dropped, so "5e+" is 5.
  const std::vector<Row> rows = {
      {"12abc", 12.0},
      {" 5 ", 5.0},
      {"1 2", 12.0},
      {"2.5", 2.5},
      {"abc", 0.0},
      {"", 0.0},
      {"5e", 5.0},
      {"5e+", 5.0},
      {"5ex", 5.0},
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"1d3", 1000.0},
      {"1D-2", 0.01},
      {"+7", 7.0},
      {"-3 ", -3.0},
      {"\t-\n3", -3.0},
      {"\r\n 4 \r\n", 4.0},
      {"5 e 2", 500.0},
      {"1,5", 1.0},  // the period is the only decimal point
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"-", 0.0},
      {"--5", 0.0},
      {"+-5", 0.0},
      {"x5", 0.0},
      {"0x10", 0.0},
      {"7.6", 7.6},
      {"1e-400", 0.0},
      {"1e999", kInf},
      {"-1e999", -kInf},
      {" 5 ", 5.0},
      {"-3 ", -3.0},
      {" 0 ", 0.0},
      {" 2147483647 ", 2147483647.0},
      {"-2147483648 ", -2147483648.0},
      {QString(200, u'0') + "9", 9.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.text.toStdString() + "\"");
    EXPECT_EQ(LeadingNumber(row.text), row.expected);
  }
}

TEST(RoundToInt32, HalfToEvenWithinTheSigned32BitRange) {
  struct Row {
    double value;
    std::optional<std::int32_t> expected;
  };
  // Ties at the edges decide what fits: 2147483646.5 goes to the even 2147483646, and
  // -2147483647.5 to -2147483648, which is still in range. 4503599627370497 is 2^52 + 1, a size at
  // which doubles have no fraction left. NaN needs care because it compares false with both
  // bounds, so a test for "too small or too large" alone would let it through.
  const std::vector<Row> rows = {
      {0.0, 0},
      {-0.0, 0},
      {0.5, 0},
      {-0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.49999999999999994, 0},  // floor(x + 0.5) would give 1
      {2.4999999999999996, 2},
      {5e-324, 0},
      {2147483646.5, 2147483646},
      {2147483647.0, kMax32},
      {2147483647.4, kMax32},
      {2147483647.5, std::nullopt},
      {2147483648.0, std::nullopt},
      {-2147483647.5, kMin32},
      {-2147483648.0, kMin32},
      {-2147483648.5, kMin32},
      {-2147483648.6, std::nullopt},
      {-2147483649.0, std::nullopt},
      {4503599627370497.0, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
  };
  for (const Row& row : rows) {
    // Hexadecimal output shows the exact value. At the default six digits, 0.49999999999999994
    // would print as 0.5 and look like the row for the tie.
    SCOPED_TRACE(testing::Message() << std::hexfloat << row.value);
    EXPECT_EQ(roundToInt32(row.value), row.expected);
  }
}

}  // namespace
}  // namespace vornic::persistence
