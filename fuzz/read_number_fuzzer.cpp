// Number reading under several locales. Input: one byte picking the locale, then
// the text in UTF-8. Properties:
//  - a number read is finite, and reading it again with blanks around gives it again;
//  - the locale's own ways of writing that number (plain, exponent, fixed, all
//    with its grouping, signs and digits) read back as exactly the same number;
//  - readWholeNumber is readNumber rounded half to even, refused outside 32 bits,
//    and the locale's writing of that whole number reads back as it;
//  - the first eight text bytes, taken as a double, read back from the locale's
//    writing of them as well (numbers no text in the corpus spells out);
//  - a whole number in ASCII digits reads the same in every locale;
//  - in American English, a plain ASCII text without group separators reads as
//    LeadingNumber reads it (two scanners, one grammar).
#include <QLocale>
#include <QString>
#include <array>
#include <cstring>

#include "fuzz_support.h"
#include "persistence/numbers.h"

namespace {

using vornic::fuzz::shown;
using vornic::persistence::LeadingNumber;
using vornic::persistence::readNumber;
using vornic::persistence::readWholeNumber;

// Decimal comma, blank grouping (narrow no-break space), apostrophe grouping,
// Arabic-Indic digits with a two-character minus and a word for the exponent,
// Indian grouping, Extended Arabic-Indic digits with a multi-character exponent,
// and the C locale, which writes no group separators.
const std::array<QLocale, 8>& locales() {
  static const std::array<QLocale, 8> all = {
      QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
      QLocale(QLocale::French, QLocale::France),        QLocale(QLocale::German, QLocale::Switzerland),
      QLocale(QLocale::Arabic, QLocale::Egypt),         QLocale(QLocale::Hindi, QLocale::India),
      QLocale(QLocale::Persian, QLocale::Iran),          QLocale::c(),
  };
  return all;
}

std::string where(const QLocale& locale, const QString& text) {
  return locale.name().toStdString() + " text " + shown(text);
}

void checkWrittenFormsReadBack(const QLocale& locale, double value, const QString& origin) {
  if (!std::isfinite(value)) return;
  for (const char format : {'g', 'e', 'f'}) {
    const QString written = locale.toString(value, format, QLocale::FloatingPointShortest);
    const std::optional<double> back = readNumber(written, locale);
    FUZZ_CHECK(back == value, where(locale, origin) + ": " + shown(value) + " written ('" +
                                  format + "') as " + shown(written) + " reads back as " +
                                  shown(back));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QLocale& locale = locales()[data[0] % locales().size()];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<qsizetype>(size - 1);
  const QString text = QString::fromUtf8(bytes, length);

  const std::optional<double> value = readNumber(text, locale);
  if (value) {
    FUZZ_CHECK(std::isfinite(*value), where(locale, text) + " reads as " + shown(*value));
    const QString padded = QStringLiteral(" \t") + text + QStringLiteral("\t ");
    FUZZ_CHECK(readNumber(padded, locale) == value,
               where(locale, text) + " reads as " + shown(value) + " but with blanks around as " +
                   shown(readNumber(padded, locale)));
    checkWrittenFormsReadBack(locale, *value, text);
  }

  const std::optional<std::int32_t> whole = readWholeNumber(text, locale);
  const std::optional<std::int32_t> expectedWhole =
      value ? vornic::fuzz::expectedRounding(*value) : std::nullopt;
  FUZZ_CHECK(whole == expectedWhole, where(locale, text) + " reads as " + shown(value) +
                                         ", whole " + shown(whole) + ", expected " +
                                         shown(expectedWhole));
  if (whole) {
    const QString written = locale.toString(*whole);
    const std::optional<std::int32_t> back = readWholeNumber(written, locale);
    FUZZ_CHECK(back == whole, where(locale, text) + ": " + std::to_string(*whole) +
                                  " written as " + shown(written) + " reads back as " +
                                  shown(back));
  }

  if (length >= 8) {
    double raw = 0;
    std::memcpy(&raw, bytes, sizeof raw);
    checkWrittenFormsReadBack(locale, raw, QStringLiteral("(raw double)"));
  }

  // ASCII digits after at most a sign, blanks only around, read alike everywhere.
  const QString core = text.trimmed();  // a text that reads has only blanks or tabs around
  bool asciiInteger = value.has_value();
  for (qsizetype i = 0; i < core.size(); ++i) {
    const QChar c = core[i];
    asciiInteger = asciiInteger && ((c >= u'0' && c <= u'9') || (i == 0 && (c == u'-' || c == u'+')));
  }
  if (asciiInteger) {
    for (const QLocale& other : locales()) {
      const std::optional<double> there = readNumber(text, other);
      FUZZ_CHECK(there == value, where(locale, text) + " reads as " + shown(value) + " but in " +
                                     other.name().toStdString() + " as " + shown(there));
    }
  }

  if (locale.language() == QLocale::English && value) {
    bool plain = true;
    for (const QChar c : text) plain = plain && c.unicode() < 0x80 && c != u',';
    if (plain) {
      const double leading = LeadingNumber(text);
      FUZZ_CHECK(leading == *value, where(locale, text) + " reads as " + shown(*value) +
                                        " but LeadingNumber gives " + shown(leading));
    }
  }
  return 0;
}
