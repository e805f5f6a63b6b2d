// LeadingNumber and the joy-code lines of key-list files. Input: any bytes, read
// as a file line is (one byte, one character); the first four bytes are also a
// joy code. Properties:
//  - LeadingNumber gives what a separate scan plus strtod gives for the same text;
//  - a joy code is rounded from it half to even, or refused outside 32 bits;
//  - the joy-code line the file writer writes for any 32-bit code is blank (or
//    minus), the digits, blank; LeadingNumber of it gives the code back exactly,
//    and the entry reads back whole from the two lines.
#include <cstring>

#include "fuzz_support.h"
#include "persistence/keylist_file.h"
#include "persistence/numbers.h"

namespace {

using vornic::fuzz::shown;
using namespace vornic::persistence;

void checkJoyCodeLine(std::int32_t code) {
  const KeyEntry entry{QStringLiteral("k"), code};
  const QByteArray lines = encodeEntry(entry);
  const QByteArray expectedLine =
      (code >= 0 ? QByteArray(" ") : QByteArray()) + QByteArray(std::to_string(code).c_str()) + " ";
  FUZZ_CHECK(lines == "k\r\n" + expectedLine + "\r\n",
             "joy code " + std::to_string(code) + " is written as " + shown(lines));

  const QString line = fromWindows1252(expectedLine);
  const double read = LeadingNumber(line);
  FUZZ_CHECK(read == static_cast<double>(code),
             "joy-code line " + shown(line) + " reads as " + shown(read));
  FUZZ_CHECK(roundToInt32(read) == code,
             "joy-code line " + shown(line) + " rounds to " + shown(roundToInt32(read)));

  const DecodedKeyList decoded = decodeKeyList(lines);
  FUZZ_CHECK(decoded.entries.size() == 1 && decoded.entries[0] == entry,
             "the entry with joy code " + std::to_string(code) + " does not read back from " +
                 shown(lines));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = fromWindows1252(bytes);

  const double read = LeadingNumber(text);
  const double expected = vornic::fuzz::expectedLeadingNumber(text);
  FUZZ_CHECK(read == expected || (std::isnan(read) && std::isnan(expected)),
             "text " + shown(text) + " gives " + shown(read) + ", expected " + shown(expected));
  FUZZ_CHECK(roundToInt32(read) == vornic::fuzz::expectedRounding(read),
             "text " + shown(text) + " gives " + shown(read) + ", rounded to " +
                 shown(roundToInt32(read)));

  if (size >= 4) {
    std::int32_t code = 0;
    std::memcpy(&code, data, sizeof code);
    checkJoyCodeLine(code);
  }
  return 0;
}
