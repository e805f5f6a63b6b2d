// Reading key-list files. Input: a file's bytes. Properties:
//  - a file is UTF-8 when it begins with a byte-order mark and the rest is
//    well-formed UTF-8 (as Qt's own decoder judges it); any other file is
//    Windows-1252, as files always were;
//  - the entries are what a separate line split gives: one per pair of lines
//    (CR LF, lone CR or lone LF ending a line), the key text the key line's bytes
//    exactly in the file's encoding, the joy code the next line's leading number
//    rounded half to even (0 when it does not fit), a missing last joy-code line
//    standing in by the key line itself; a key text longer than can be typed is
//    left out with its code, and its line named;
//  - a cap on the entry count keeps the first entries and counts the rest; the
//    window gets its yield once before each entry taken;
//  - every list a file gives can be saved, and saving it writes each key line
//    unchanged (in UTF-8 after a mark when a text does not fit Windows-1252,
//    else in Windows-1252) with the joy code in the writer's form: nothing is lost;
//  - the same holds through the real files: load from disk, save to disk
//    (for a fixed eighth of the inputs).
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "app/failure_text.h"
#include "fuzz_support.h"
#include "persistence/keylist_file.h"
#include "persistence/numbers.h"

namespace {

using vornic::fuzz::shown;
using namespace vornic::persistence;

std::vector<QByteArray> splitLines(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  QByteArray line;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.isEmpty()) lines.push_back(line);
  return lines;
}

QByteArray writtenCode(std::int32_t code) {
  return (code >= 0 ? QByteArray(" ") : QByteArray()) + QByteArray(std::to_string(code).c_str()) +
         " ";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::string file = "file " + shown(bytes);

  const QByteArray mark("\xEF\xBB\xBF");
  bool utf8 = false;
  if (bytes.startsWith(mark)) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = strict(bytes.mid(mark.size()));
    utf8 = !strict.hasError();
  }
  // A line's own U+FEFF is text: only the file's first mark is not.
  const auto textOf = [utf8](const QByteArray& line) {
    if (!utf8) return fromWindows1252(line);
    QStringDecoder keepingMarks(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(keepingMarks(line));
  };
  const std::vector<QByteArray> lines = splitLines(utf8 ? bytes.mid(mark.size()) : bytes);
  std::vector<std::int32_t> expectedCodes;
  std::vector<QString> expectedTexts;
  std::vector<int> expectedTooLong;
  for (std::size_t k = 0; k < lines.size(); k += 2) {
    const QByteArray& keyLine = lines[k];
    if (textOf(keyLine).toUtf8().size() > kLongestKeyText) {
      expectedTooLong.push_back(static_cast<int>(k) + 1);
      continue;
    }
    const QByteArray& codeLine = k + 1 < lines.size() ? lines[k + 1] : keyLine;
    const std::int32_t code =
        vornic::fuzz::expectedRounding(
            vornic::fuzz::expectedLeadingNumber(QString::fromLatin1(codeLine)))
            .value_or(0);
    expectedCodes.push_back(code);
    expectedTexts.push_back(textOf(keyLine));
  }
  // Saved again: Windows-1252 when every text fits and the first would not
  // begin with the mark's bytes; UTF-8 after a mark otherwise.
  bool saveAsUtf8 = !expectedTexts.empty() && toWindows1252(expectedTexts.front()).value_or("").startsWith(mark);
  for (const QString& text : expectedTexts) saveAsUtf8 = saveAsUtf8 || !toWindows1252(text);
  QByteArray expectedSaved = saveAsUtf8 ? mark : QByteArray();
  for (std::size_t k = 0; k < expectedTexts.size(); ++k) {
    expectedSaved += (saveAsUtf8 ? expectedTexts[k].toUtf8() : *toWindows1252(expectedTexts[k])) + "\r\n" +
                     writtenCode(expectedCodes[k]) + "\r\n";
  }

  const DecodedKeyList decoded = decodeKeyList(bytes);
  FUZZ_CHECK(decoded.leftOut == 0, file + " leaves out " + std::to_string(decoded.leftOut));
  FUZZ_CHECK(decoded.entries.size() == expectedCodes.size(),
             file + " gives " + std::to_string(decoded.entries.size()) + " entries, expected " +
                 std::to_string(expectedCodes.size()));
  FUZZ_CHECK(decoded.tooLongLines == expectedTooLong, file + " leaves out other lines as too long");
  for (std::size_t k = 0; k < expectedCodes.size(); ++k) {
    const KeyEntry& got = decoded.entries[k];
    FUZZ_CHECK(got.text == expectedTexts[k],
               file + ": entry " + std::to_string(k) + " has key text " + shown(got.text) + ", expected " +
                   shown(expectedTexts[k]));
    FUZZ_CHECK(got.joyCode == expectedCodes[k],
               file + ": entry " + std::to_string(k) + " has joy code " +
                   std::to_string(got.joyCode) + ", expected " +
                   std::to_string(expectedCodes[k]));
  }

  const int cap = size > 0 ? data[0] % 4 : 0;
  std::size_t yields = 0;
  const DecodedKeyList capped = decodeKeyList(bytes, cap, [&] { ++yields; });
  const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(cap), expectedCodes.size());
  FUZZ_CHECK(capped.entries.size() == kept &&
                 std::equal(capped.entries.begin(), capped.entries.end(), decoded.entries.begin()) &&
                 static_cast<std::size_t>(capped.leftOut) == expectedCodes.size() - kept,
             file + " read with at most " + std::to_string(cap) + " entries keeps " +
                 std::to_string(capped.entries.size()) + " and leaves out " +
                 std::to_string(capped.leftOut));
  FUZZ_CHECK(yields == kept, file + " yields " + std::to_string(yields) + " times for " +
                                 std::to_string(kept) + " entries");

  FUZZ_CHECK(unencodableEntries(decoded.entries).empty(), file + " gives a list that cannot be saved");
  const QByteArray saved = encodeKeyList(decoded.entries);
  FUZZ_CHECK(saved == expectedSaved,
             file + " is saved as " + shown(saved) + ", expected " + shown(expectedSaved));

  // Through the files themselves, for one input in eight: a disk round trip costs
  // as much as hundreds of the checks above.
  if (qHash(bytes) % 8 != 0) return 0;
  const QString original = vornic::fuzz::scratch().filePath(QStringLiteral("original.vrn"));
  const QString copy = vornic::fuzz::scratch().filePath(QStringLiteral("copy.vrn"));
  {
    QFile out(original);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
      vornic::fuzz::fail("scratch file written", original.toStdString());
    }
  }
  const LoadResult loaded = loadKeyListFile(original);
  FUZZ_CHECK(!loaded.failure && loaded.list.entries == decoded.entries,
             file + " loads from disk differently: " + vornic::app::failureText(loaded.failure).toStdString());
  const std::optional<FileFailure> written = saveKeyListFile(copy, loaded.list.entries);
  FUZZ_CHECK(!written, file + " cannot be saved again: " + vornic::app::failureText(written).toStdString());
  const QByteArray onDisk = vornic::fuzz::readFile(copy);
  FUZZ_CHECK(onDisk == expectedSaved,
             file + " is saved to disk as " + shown(onDisk) + ", expected " + shown(expectedSaved));
  return 0;
}
