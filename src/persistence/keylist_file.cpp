#include "persistence/keylist_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>
#include <optional>

#include "persistence/numbers.h"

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
  explicit LineReader(const QByteArray& bytes) : bytes_(bytes) {}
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
  qsizetype pos_ = 0;
};

std::int32_t joyCodeOf(const QString& line) {
  return roundToInt32(LeadingNumber(line)).value_or(0);
}

// Far larger than any key list the program writes, small enough that a wrong pick
// in the open dialog cannot exhaust memory.
constexpr qint64 kMaxFileBytes = qint64{64} * 1024 * 1024;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The whole of an existing file small enough to keep in memory, or nullopt.
std::optional<QByteArray> smallFileBytes(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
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

QByteArray encodeEntry(const KeyEntry& entry) {
  Q_ASSERT(toWindows1252(entry.text).has_value());
  QByteArray out;
  out.reserve(entry.text.size() + 16);
  for (const QChar c : entry.text) out.append(windows1252Byte(c.unicode()).value_or('?'));
  out.append("\r\n");
  if (entry.joyCode >= 0) out.append(' ');
  out.append(QByteArray::number(static_cast<qint64>(entry.joyCode)));
  out.append(" \r\n");
  return out;
}

std::vector<int> unencodableEntries(const std::vector<KeyEntry>& entries) {
  std::vector<int> rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A line break inside a key text would split it into other entries on loading.
    if (!toWindows1252(entries[i].text) || hasLineBreak(entries[i].text)) {
      rows.push_back(static_cast<int>(i));
    }
  }
  return rows;
}

DecodedKeyList decodeKeyList(const QByteArray& bytes, int maxEntries,
                             const std::function<void()>& yield) {
  DecodedKeyList out;
  LineReader lines(bytes);
  while (!lines.atEnd()) {
    if (static_cast<int>(out.entries.size()) >= maxEntries) {
      // Count what is left without keeping it.
      lines.next();
      if (!lines.atEnd()) lines.next();
      ++out.leftOut;
      continue;
    }
    if (yield) yield();
    KeyEntry entry{decode(lines.next()), 0};
    // A file that ends after a key line leaves that line standing in for the
    // missing joy-code line.
    entry.joyCode = lines.atEnd() ? joyCodeOf(entry.text)
                                  : joyCodeOf(decode(lines.next()));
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
  for (const KeyEntry& entry : entries) {
    if (yield) yield();
    if (!writeAll(file, encodeEntry(entry))) return failed();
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
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) return failure(Kind::KeyListNotAFile);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return failure(Kind::KeyListUnopenable, file.errorString());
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
