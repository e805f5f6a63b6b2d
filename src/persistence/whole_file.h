#pragma once
// Small files read and written whole, every step checked.
#include <QByteArray>
#include <QString>
#include <optional>

namespace vornic::persistence {

struct WholeFileRead {
  enum class Outcome { Read, Absent, NotAFile, TooLarge, Failed };
  Outcome outcome = Outcome::Failed;
  QByteArray bytes;  // when Read
};
// At most maxBytes; a file that turns out larger while it is read is TooLarge too.
WholeFileRead readWholeFile(const QString& path, qint64 maxBytes);

// Replaces the file through a temporary one beside it (in place where the folder
// takes none); the old file stays as it was when a write fails. True when written.
[[nodiscard]] bool writeWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace vornic::persistence
