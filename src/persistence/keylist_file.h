#pragma once
// Key-list files (*.vrn): two lines per entry in Windows-1252, CR LF after each
// line: the key text, then the joy code as blank-number-blank ("-" instead of the
// first blank for a negative code). No header, nothing else; an empty list is an
// empty file.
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

// The file's two lines for one entry (the key text must be representable).
QByteArray encodeEntry(const KeyEntry& entry);

// Rows of entries whose key text a file cannot hold: a character Windows-1252
// lacks, or a line break (it would split the entry on loading).
std::vector<int> unencodableEntries(const std::vector<KeyEntry>& entries);

struct DecodedKeyList {
  std::vector<KeyEntry> entries;
  int leftOut = 0;  // entries past maxEntries that were not taken
};
// Reads the entries of a file's bytes. yield runs before each entry.
DecodedKeyList decodeKeyList(const QByteArray& bytes, int maxEntries = KeyListModel::kMaxEntries,
                             const std::function<void()>& yield = {});

// Writes the entries through an atomic replace (in place when the folder cannot
// take a temporary file but the file itself is writable); yield runs before each entry.
// Refuses, writing nothing, when an entry cannot be held in Windows-1252. When a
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
