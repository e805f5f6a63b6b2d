// Writing key-list files. Input: a key list, each entry a 32-bit joy code and a
// key text given as UTF-8, as Windows-1252 bytes or as raw UTF-16 code units
// (format below). Properties:
//  - the writer takes exactly the lists whose key texts hold no line break and
//    no half of a surrogate pair (checked against rules of its own);
//  - such a list is written in Windows-1252 when every key text fits the code
//    page (a table of its own) and the first does not begin with the three
//    characters whose bytes are a byte-order mark; otherwise in UTF-8 after a
//    byte-order mark; byte for byte as worked out here, and reading it back
//    gives the list, entry for entry;
//  - through a real file (a fixed eighth of the inputs): such a list is saved as
//    written (yielding once before each entry) and loads back; any other list is refused with a message and the
//    file already there stays as it was.
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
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

// The Windows-1252 byte of a character, or nullopt.
std::optional<char> codePageByte(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  const std::size_t at = kHighRow.find(u);
  if (at == std::u16string_view::npos) return std::nullopt;
  return static_cast<char>(0x80 + at);
}

bool fitsCodePage(const QString& text) {
  for (const QChar c : text) {
    if (!codePageByte(c.unicode())) return false;
  }
  return true;
}

bool storable(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u == u'\r' || u == u'\n') return false;
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1].unicode() >= 0xDC00 && text[i + 1].unicode() <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      return false;
    }
  }
  return true;
}

// The file's bytes, worked out from the rules above.
QByteArray expectedFile(const std::vector<KeyEntry>& entries) {
  bool utf8 = !entries.empty() && entries.front().text.startsWith(QStringLiteral("\u00EF\u00BB\u00BF"));
  for (const KeyEntry& e : entries) utf8 = utf8 || !fitsCodePage(e.text);
  QByteArray out = utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (const KeyEntry& e : entries) {
    if (utf8) {
      out += e.text.toUtf8();
    } else {
      for (const QChar c : e.text) out += *codePageByte(c.unicode());
    }
    out += "\r\n";
    if (e.joyCode >= 0) out += ' ';
    out += std::to_string(e.joyCode).c_str();
    out += " \r\n";
  }
  return out;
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
  // Records of: joy code (4 bytes, little-endian), the text's form (1 byte, low
  // two bits: 0 Windows-1252, 1 UTF-8, 2 or 3 UTF-16 code units, two bytes each,
  // little-endian), text length in bytes (1 byte), text; a short tail is dropped.
  std::vector<KeyEntry> entries;
  std::size_t pos = 0;
  while (size - pos >= 6) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = bits << 8 | data[pos + static_cast<std::size_t>(b)];
    const auto code = static_cast<std::int32_t>(bits);
    const int form = data[pos + 4] & 3;
    const std::size_t length = std::min<std::size_t>(data[pos + 5], size - pos - 6);
    const QByteArray raw(reinterpret_cast<const char*>(data + pos + 6), static_cast<qsizetype>(length));
    QString text;
    if (form == 0) {
      text = fromWindows1252(raw);
    } else if (form == 1) {
      text = QString::fromUtf8(raw);
    } else {
      for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
        text += QChar(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                            static_cast<unsigned char>(raw[i + 1]) << 8));
      }
    }
    entries.push_back({text, code});
    pos += 6 + length;
  }
  const std::string list = "list " + shown(entries);

  bool accepted = true;
  for (const KeyEntry& e : entries) accepted = accepted && storable(e.text);
  FUZZ_CHECK(unencodableEntries(entries).empty() == accepted,
             list + (accepted ? " is storable but refused" : " is not storable but taken"));

  const QByteArray expected = accepted ? expectedFile(entries) : QByteArray();
  if (accepted) {
    const QByteArray encoded = encodeKeyList(entries);
    FUZZ_CHECK(encoded == expected, list + " is written as " + vornic::fuzz::shown(encoded) + ", expected " +
                                        vornic::fuzz::shown(expected));
    const DecodedKeyList decoded = decodeKeyList(encoded);
    FUZZ_CHECK(decoded.leftOut == 0 && decoded.tooLongLines.empty() && decoded.entries == entries,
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
  FUZZ_CHECK(onDisk == expected, list + " is saved as " + shown(onDisk) + ", expected " + shown(expected));
  const LoadResult loaded = loadKeyListFile(path);
  FUZZ_CHECK(!loaded.failure && loaded.list.leftOut == 0 && loaded.list.entries == entries,
             list + " loads back as " + shown(loaded.list.entries) + " " +
                 vornic::app::failureText(loaded.failure).toStdString());
  return 0;
}
