#pragma once
// Small files read and written whole, every step checked.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace vornic::persistence {

// What a path was found to be when opened for reading. Asked of the descriptor
// that was opened, never of the path a second time: a file swapped for a pipe
// between a look and an open must not block the window.
struct OpenedForReading {
  enum class Outcome { Opened, Absent, NotAFile, Failed };
  Outcome outcome = Outcome::Failed;
  QString systemReason;  // when Absent or Failed
  unsigned mode = 0;     // the permission bits, when Opened
};
// Opens without blocking (a pipe or a device opens at once) and hands a plain
// file to `file`, open for reading; anything else is closed again.
OpenedForReading openForReading(const QString& path, QFile& file);

struct WholeFileRead {
  enum class Outcome { Read, Absent, NotAFile, TooLarge, Failed };
  Outcome outcome = Outcome::Failed;
  QByteArray bytes;   // when Read
  unsigned mode = 0;  // the file's permission bits, when Read
};
// At most maxBytes; a file that turns out larger while it is read is TooLarge too.
WholeFileRead readWholeFile(const QString& path, qint64 maxBytes);

// Replaces the file through a temporary one beside it (in place where the folder
// takes none); the old file stays as it was when a write fails. True when written.
[[nodiscard]] bool writeWholeFile(const QString& path, const QByteArray& bytes);

// Puts a new file at path with exactly the permission bits given, whatever the
// umask: written beside it under another name, then renamed over whatever is at
// path, so that a link planted there is replaced, never followed. Nothing when
// written, else the system's reason.
std::optional<QString> writeNewFile(const QString& path, const QByteArray& bytes, unsigned mode);

}  // namespace vornic::persistence
