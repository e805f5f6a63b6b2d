// Writing key-list files. Input: a key list, each entry a 32-bit joy code and a
// key text given either as UTF-8 or as Windows-1252 bytes (format below). Properties:
//  - the writer takes exactly the lists whose key texts are Windows-1252 text
//    without line breaks (checked against a table of its own);
//  - for such a list, reading what is written gives the list back, entry for
//    entry, and each entry takes its key text's length plus the joy-code line;
//  - through a real file (a fixed eighth of the inputs): such a list is saved as
//    written (yielding once before each entry) and loads back; any other list is refused with a message and the
//    file already there stays as it was.
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string_view>
#include <vector>

#include "app/failure_text.h"
#include "fuzz_support.h"
#include "persistence/keylist_file.h"

namespace {

using vornic::fuzz::shown;
using namespace vornic::persistence;

// What Windows-1252 puts at 0x80-0x9F; the writer also takes the C1 controls of
// its five unassigned bytes, so that every byte a file can hold survives.
constexpr std::u16string_view kHighRow =
    u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
    u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
    u"\u0153\u009D\u017E\u0178";

bool storable(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\r' || u == u'\n') return false;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) continue;
    if (kHighRow.find(u) == std::u16string_view::npos) return false;
  }
  return true;
}

std::string shown(const std::vector<KeyEntry>& entries) {
  std::string out = "[";
  for (const KeyEntry& e : entries) {
    if (out.size() > 1) out += ", ";
    out += "{" + vornic::fuzz::shown(e.text) + ", " + std::to_string(e.joyCode) + "}";
  }
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Records of: joy code (4 bytes, little-endian), 1 when the text is UTF-8 else
  // Windows-1252 (1 byte, low bit), text length (1 byte), text; a short tail is dropped.
  std::vector<KeyEntry> entries;
  std::size_t pos = 0;
  while (size - pos >= 6) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = bits << 8 | data[pos + static_cast<std::size_t>(b)];
    const auto code = static_cast<std::int32_t>(bits);
    const bool asUtf8 = (data[pos + 4] & 1) != 0;
    const std::size_t length = std::min<std::size_t>(data[pos + 5], size - pos - 6);
    const QByteArray raw(reinterpret_cast<const char*>(data + pos + 6), static_cast<qsizetype>(length));
    entries.push_back({asUtf8 ? QString::fromUtf8(raw) : fromWindows1252(raw), code});
    pos += 6 + length;
  }
  const std::string list = "list " + shown(entries);

  bool accepted = true;
  for (const KeyEntry& e : entries) accepted = accepted && storable(e.text);
  FUZZ_CHECK(unencodableEntries(entries).empty() == accepted,
             list + (accepted ? " is storable but refused" : " is not storable but taken"));

  if (accepted) {
    QByteArray encoded;
    qsizetype expectedSize = 0;
    for (const KeyEntry& e : entries) {
      encoded += encodeEntry(e);
      expectedSize += e.text.size() + 2 + static_cast<qsizetype>(std::to_string(e.joyCode).size()) +
                      (e.joyCode >= 0 ? 1 : 0) + 3;
    }
    FUZZ_CHECK(encoded.size() == expectedSize,
               list + " is written in " + std::to_string(encoded.size()) + " bytes, expected " +
                   std::to_string(expectedSize) + ": " + vornic::fuzz::shown(encoded));
    const DecodedKeyList decoded = decodeKeyList(encoded);
    FUZZ_CHECK(decoded.leftOut == 0 && decoded.entries == entries,
               list + " reads back as " + shown(decoded.entries));
  }

  // Through a real file, for one input in eight: a disk round trip costs as much
  // as hundreds of the checks above.
  if (qHash(QByteArrayView(data, static_cast<qsizetype>(size))) % 8 != 0) return 0;
  const QString path = vornic::fuzz::scratch().filePath(QStringLiteral("list.vrn"));
  const QByteArray before("before\r\n 1 \r\n");
  {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(before) != before.size()) {
      vornic::fuzz::fail("scratch file written", path.toStdString());
    }
  }
  std::size_t yields = 0;
  const std::optional<FileFailure> saved = saveKeyListFile(path, entries, [&] { ++yields; });
  const QByteArray onDisk = vornic::fuzz::readFile(path);
  if (!accepted) {
    FUZZ_CHECK(saved && !vornic::app::failureText(saved).isEmpty(), list + " is saved although it cannot be stored");
    FUZZ_CHECK(onDisk == before, list + " is refused but the file now holds " + shown(onDisk));
    return 0;
  }
  FUZZ_CHECK(!saved, list + " is not saved: " + vornic::app::failureText(saved).toStdString());
  FUZZ_CHECK(yields == entries.size(), list + " yields " + std::to_string(yields) + " times");
  QByteArray encoded;
  for (const KeyEntry& e : entries) encoded += encodeEntry(e);
  FUZZ_CHECK(onDisk == encoded, list + " is saved as " + shown(onDisk) + ", written as " +
                                    shown(encoded));
  const LoadResult loaded = loadKeyListFile(path);
  FUZZ_CHECK(!loaded.failure && loaded.list.leftOut == 0 && loaded.list.entries == entries,
             list + " loads back as " + shown(loaded.list.entries) + " " +
                 vornic::app::failureText(loaded.failure).toStdString());
  return 0;
}
