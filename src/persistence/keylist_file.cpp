#include "persistence/keylist_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <optional>

#include "persistence/numbers.h"
#include "persistence/whole_file.h"

namespace vornic::persistence {
namespace {

// Bytes 0x80-0x9F of Windows-1252. The five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same value, so
// that every byte of any file survives a load and a save.
constexpr std::array<char16_t, 32> kHighControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

std::optional<char> windows1252Byte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

bool hasLineBreak(const QString& text) {
  return text.contains(u'\r') || text.contains(u'\n');
}

// Line splitting over a file's bytes: a line ends at CR LF, a lone CR, a lone LF
// (a file touched by a Unix editor) or the end of the bytes; the end itself is
// not part of the line.
class LineReader {
 public:
  LineReader(const QByteArray& bytes, qsizetype start) : bytes_(bytes), pos_(start) {}
  bool atEnd() const { return pos_ >= bytes_.size(); }
  QByteArrayView next() {
    const qsizetype start = pos_;
    const qsizetype n = bytes_.size();
    while (pos_ < n && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
    const QByteArrayView line(bytes_.constData() + start, pos_ - start);
    if (pos_ < n) {
      const bool cr = bytes_[pos_] == '\r';
      ++pos_;
      if (cr && pos_ < n && bytes_[pos_] == '\n') ++pos_;
    }
    return line;
  }

 private:
  const QByteArray& bytes_;
  qsizetype pos_;
};

// Whether bytes are well-formed UTF-8: no stray continuation byte, no overlong
// form, no surrogate, nothing past U+10FFFF.
bool isUtf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i <= more) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (int k = 2; k <= more; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    }
    i += more + 1;
  }
  return true;
}

// The length of a text in UTF-8, as the typing limit counts it.
qsizetype utf8Length(QStringView text) {
  qsizetype length = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      length += 1;
    } else if (c < 0x800) {
      length += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      length += 4;
      ++i;
    } else {
      length += 3;
    }
  }
  return length;
}

bool hasLoneSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      ++i;
    } else if (QChar::isSurrogate(c)) {
      return true;
    }
  }
  return false;
}

// A Windows-1252 file that happens to begin with these three characters would
// begin with the bytes of a byte-order mark.
const QString kMarkAsWindows1252 = QStringLiteral("\u00EF\u00BB\u00BF");

std::int32_t joyCodeOf(const QString& line) {
  return roundToInt32(LeadingNumber(line)).value_or(0);
}

// Far larger than any key list the program writes, small enough that a wrong pick
// in the open dialog cannot exhaust memory.
constexpr qint64 kMaxFileBytes = qint64{64} * 1024 * 1024;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The whole of an existing file small enough to keep in memory, or nullopt.
std::optional<QByteArray> smallFileBytes(const QString& path) {
  QFile file;
  if (openForReading(path, file).outcome != OpenedForReading::Outcome::Opened || file.size() > kMaxFileBytes) {
    return std::nullopt;
  }
  QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileBytes) return std::nullopt;
  return bytes;
}

bool writeAll(QIODevice& file, const QByteArray& bytes);

// Puts bytes back into a file that a failed save may have changed in place.
// True when the file holds them afterwards.
bool restoreFile(const QString& path, const QByteArray& bytes) {
  if (smallFileBytes(path) == bytes) return true;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  return writeAll(file, bytes) && file.flush();
}

// A short write is followed by another for the rest, so that a disk that fills
// up part-way gives its own error ("No space left on device") to report.
bool writeAll(QIODevice& file, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<qsizetype>(n);
  }
  return true;
}

QString decode(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* dst = out.data();
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    *dst++ = QChar(u >= 0x80 && u < 0xA0 ? kHighControls[u - 0x80] : static_cast<char16_t>(u));
  }
  return out;
}

}  // namespace

std::optional<QByteArray> toWindows1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const std::optional<char> byte = windows1252Byte(c.unicode());
    if (!byte) return std::nullopt;
    out.append(*byte);
  }
  return out;
}

QString fromWindows1252(const QByteArray& bytes) { return decode(bytes); }

bool needsUtf8(const QString& text) { return !toWindows1252(text).has_value(); }

KeyListEncoding encodingFor(const std::vector<KeyEntry>& entries) {
  if (!entries.empty() && entries.front().text.startsWith(kMarkAsWindows1252)) return KeyListEncoding::Utf8;
  for (const KeyEntry& entry : entries) {
    if (needsUtf8(entry.text)) return KeyListEncoding::Utf8;
  }
  return KeyListEncoding::Windows1252;
}

QByteArray encodeEntry(const KeyEntry& entry, KeyListEncoding encoding) {
  QByteArray out;
  out.reserve(entry.text.size() + 16);
  if (encoding == KeyListEncoding::Utf8) {
    out.append(entry.text.toUtf8());
  } else {
    Q_ASSERT(toWindows1252(entry.text).has_value());
    for (const QChar c : entry.text) out.append(windows1252Byte(c.unicode()).value_or('?'));
  }
  out.append("\r\n");
  if (entry.joyCode >= 0) out.append(' ');
  out.append(QByteArray::number(static_cast<qint64>(entry.joyCode)));
  out.append(" \r\n");
  return out;
}

QByteArray encodeKeyList(const std::vector<KeyEntry>& entries) {
  const KeyListEncoding encoding = encodingFor(entries);
  QByteArray out;
  if (encoding == KeyListEncoding::Utf8) out.append(kUtf8ByteOrderMark);
  for (const KeyEntry& entry : entries) out.append(encodeEntry(entry, encoding));
  return out;
}

std::vector<int> unencodableEntries(const std::vector<KeyEntry>& entries) {
  std::vector<int> rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A line break inside a key text would split it into other entries on loading.
    if (hasLineBreak(entries[i].text) || hasLoneSurrogate(entries[i].text)) {
      rows.push_back(static_cast<int>(i));
    }
  }
  return rows;
}

DecodedKeyList decodeKeyList(const QByteArray& bytes, int maxEntries,
                             const std::function<void()>& yield) {
  DecodedKeyList out;
  // Only a mark followed by well-formed UTF-8 makes a file UTF-8: an older file
  // that happens to begin with those bytes reads as it always did.
  const qsizetype markLength = static_cast<qsizetype>(sizeof(kUtf8ByteOrderMark) - 1);
  const bool utf8 = bytes.startsWith(kUtf8ByteOrderMark) && isUtf8(QByteArrayView(bytes).sliced(markLength));
  // QString::fromUtf8 drops a U+FEFF that begins its input: the file's mark is
  // already passed over, so a text's own one, on any line, is kept.
  const auto text = [utf8](QByteArrayView line) {
    if (!utf8) return decode(line);
    QStringDecoder fromUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(fromUtf8.decode(line));
  };
  LineReader lines(bytes, utf8 ? markLength : 0);
  int lineNumber = 0;
  while (!lines.atEnd()) {
    if (static_cast<int>(out.entries.size()) >= maxEntries) {
      // Count what is left without keeping it.
      lines.next();
      if (!lines.atEnd()) lines.next();
      ++out.leftOut;
      continue;
    }
    if (yield) yield();
    const QByteArrayView keyLine = lines.next();
    const int keyLineNumber = ++lineNumber;
    // Never typed whole and a burden on the list while shown: left out, and said.
    // Each byte is at least one byte of UTF-8, so the length alone may decide.
    std::optional<QString> key;
    if (keyLine.size() <= kLongestKeyText) key = text(keyLine);
    if (!key || utf8Length(*key) > kLongestKeyText) {
      out.tooLongLines.push_back(keyLineNumber);
      if (!lines.atEnd()) {
        lines.next();
        ++lineNumber;
      }
      continue;
    }
    KeyEntry entry{std::move(*key), 0};
    // A file that ends after a key line leaves that line standing in for the
    // missing joy-code line.
    if (lines.atEnd()) {
      entry.joyCode = joyCodeOf(entry.text);
    } else {
      entry.joyCode = joyCodeOf(text(lines.next()));
      ++lineNumber;
    }
    out.entries.push_back(std::move(entry));
  }
  return out;
}

std::optional<FileFailure> saveKeyListFile(const QString& path, const std::vector<KeyEntry>& entries,
                                           const std::function<void()>& yield) {
  using Kind = FileFailure::Kind;
  const auto failure = [&](Kind kind, const QString& reason = {}) {
    return FileFailure{kind, shown(path), reason};
  };
  const std::vector<int> bad = unencodableEntries(entries);
  if (!bad.empty()) {
    FileFailure refused = failure(Kind::KeysNotStorable);
    for (const int row : bad) refused.unstorable.emplace_back(row, entries[row].text);
    return refused;
  }

  // A save that falls back to writing in place has emptied the old file before
  // it fails; its bytes are kept here to be put back.
  const std::optional<QByteArray> before = smallFileBytes(path);
  QSaveFile file(path);
  // Where the folder takes no temporary file beside the target, an existing file
  // that the user may write is written in place rather than not at all.
  file.setDirectWriteFallback(true);
  // Unbuffered, so that every write reaches the file system here and its result
  // is seen: a failure inside QSaveFile's own buffer flush at commit() would be
  // lost, and commit() would put a short or empty file in place of the old one.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return failure(Kind::KeyListNotSaved, file.errorString());
  }
  const auto failed = [&] {
    const QString reason = file.errorString();
    file.cancelWriting();
    const bool intact = !before || restoreFile(path, *before);
    return failure(intact ? Kind::KeyListNotSavedOldKept : Kind::KeyListNotSavedOldLost, reason);
  };
  const KeyListEncoding encoding = encodingFor(entries);
  if (encoding == KeyListEncoding::Utf8 && !writeAll(file, QByteArray(kUtf8ByteOrderMark))) return failed();
  for (const KeyEntry& entry : entries) {
    if (yield) yield();
    if (!writeAll(file, encodeEntry(entry, encoding))) return failed();
  }
  if (!file.flush()) return failed();
  if (!file.commit()) return failure(Kind::KeyListNotSaved, file.errorString());
  return std::nullopt;
}

LoadResult loadKeyListFile(const QString& path, const std::function<void()>& yield) {
  using Kind = FileFailure::Kind;
  const auto failure = [&](Kind kind, const QString& reason = {}) {
    return LoadResult{FileFailure{kind, shown(path), reason}, {}};
  };
  // Devices and pipes can block or never end; a key list is always a plain file.
  QFile file;
  const OpenedForReading opened = openForReading(path, file);
  if (opened.outcome == OpenedForReading::Outcome::NotAFile) return failure(Kind::KeyListNotAFile);
  if (opened.outcome != OpenedForReading::Outcome::Opened) return failure(Kind::KeyListUnopenable, opened.systemReason);
  const auto tooLarge = [&] {
    LoadResult refused = failure(Kind::KeyListTooLarge);
    refused.failure->limitBytes = kMaxFileBytes;
    return refused;
  };
  if (file.size() > kMaxFileBytes) return tooLarge();
  // Read to the end rather than trusting size(): the file may grow meanwhile.
  QByteArray bytes;
  for (;;) {
    const QByteArray chunk = file.read(qint64{1} << 20);
    if (chunk.isEmpty()) break;
    bytes += chunk;
    if (bytes.size() > kMaxFileBytes) return tooLarge();
  }
  if (file.error() != QFileDevice::NoError) return failure(Kind::KeyListUnreadable, file.errorString());
  file.close();
  return {std::nullopt, decodeKeyList(bytes, KeyListModel::kMaxEntries, yield)};
}

}  // namespace vornic::persistence
