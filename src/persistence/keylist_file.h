#pragma once
// Key-list files (*.vrn): two lines per entry, CR LF after each line: the key
// text, then the joy code as blank-number-blank ("-" instead of the first blank
// for a negative code). No header, nothing else; an empty list is an empty file.
// Written in Windows-1252 wherever every key text fits it, so that earlier
// versions read the file; otherwise in UTF-8 after a byte-order mark, which the
// reader takes as the sign of UTF-8.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "persistence/file_failure.h"
#include "persistence/keylist.h"

namespace vornic::persistence {

// Windows-1252 text of a key text, or nullopt when a character has no byte there.
std::optional<QByteArray> toWindows1252(const QString& text);
QString fromWindows1252(const QByteArray& bytes);

enum class KeyListEncoding { Windows1252, Utf8 };
// The encoding a file of these entries is written in: Windows-1252 unless a key
// text does not fit it (or the first would begin with the bytes of a byte-order mark).
KeyListEncoding encodingFor(const std::vector<KeyEntry>& entries);
// Whether this key text alone needs a file in UTF-8.
bool needsUtf8(const QString& text);
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The file's two lines for one entry (the key text must be representable).
QByteArray encodeEntry(const KeyEntry& entry, KeyListEncoding encoding = KeyListEncoding::Windows1252);
// The whole file of these entries, byte-order mark included.
QByteArray encodeKeyList(const std::vector<KeyEntry>& entries);

// Rows of entries whose key text no file can hold: a line break (it would split
// the entry on loading) or half of a UTF-16 surrogate pair (UTF-8 has no form for it).
std::vector<int> unencodableEntries(const std::vector<KeyEntry>& entries);

// The longest key text that a file's entry may have, in UTF-8 bytes: the longest
// key string that can be typed. A longer one is left out when a file is read.
inline constexpr qsizetype kLongestKeyText = 256 * 1024;

struct DecodedKeyList {
  std::vector<KeyEntry> entries;
  int leftOut = 0;  // entries past maxEntries that were not taken
  std::vector<int> tooLongLines;  // key lines (from 1) past kLongestKeyText, left out with their codes
};
// Reads the entries of a file's bytes. yield runs before each entry.
DecodedKeyList decodeKeyList(const QByteArray& bytes, int maxEntries = KeyListModel::kMaxEntries,
                             const std::function<void()>& yield = {});

// Writes the entries through an atomic replace (in place when the folder cannot
// take a temporary file but the file itself is writable); yield runs before each entry.
// Refuses, writing nothing, when an entry cannot be held in a file. When a
// write fails (a full disk) the file keeps its old bytes. Nothing when saved.
std::optional<FileFailure> saveKeyListFile(const QString& path, const std::vector<KeyEntry>& entries,
                           const std::function<void()>& yield = {});

struct LoadResult {
  std::optional<FileFailure> failure;  // set when nothing was read
  DecodedKeyList list;
};
// Reads a whole file; on failure the list is empty.
LoadResult loadKeyListFile(const QString& path, const std::function<void()>& yield = {});

}  // namespace vornic::persistence
