#include "persistence/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vornic::persistence {

WholeFileRead readWholeFile(const QString& path, qint64 maxBytes) {
  WholeFileRead result;
  const QFileInfo info(path);
  if (!info.exists()) {
    result.outcome = WholeFileRead::Outcome::Absent;
    return result;
  }
  // A pipe or a device could block or never end.
  if (!info.isFile() && !info.isDir()) {
    result.outcome = WholeFileRead::Outcome::NotAFile;
    return result;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return result;
  if (file.size() > maxBytes) {
    result.outcome = WholeFileRead::Outcome::TooLarge;
    return result;
  }
  result.bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    result.bytes.clear();
    return result;
  }
  if (result.bytes.size() > maxBytes) {
    result.outcome = WholeFileRead::Outcome::TooLarge;
    result.bytes.clear();
    return result;
  }
  result.outcome = WholeFileRead::Outcome::Read;
  return result;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  // Unbuffered: a failure of QSaveFile's own buffer flush would go unseen by
  // commit(), which would then replace the old file with a short one.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) {
      file.cancelWriting();
      return false;
    }
    done += static_cast<qsizetype>(n);
  }
  return file.commit();
}

}  // namespace vornic::persistence
