/*
 * Reads and writes whole files through descriptors, so that a caller gets either the complete
 * content or an outcome that says why not. readWholeFile relies on openForReading to settle what
 * the path is, then reads under a size limit and drops partial bytes. Both writers loop until
 * every byte is taken and put the result in place as their last step. writeWholeFile leaves the
 * temporary file to QSaveFile, while writeNewFile manages its own and removes it on failure.
 */
#include "persistence/whole_file.h"

#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornic::persistence {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

OpenedForReading openForReading(const QString& path, QFile& file) {
  // Starts as Failed, so the early returns below that set no outcome report a failure.
  OpenedForReading opened;
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    // Nothing there, nor a folder on the way to it.
    opened.outcome = error == ENOENT || error == ENOTDIR ? OpenedForReading::Outcome::Absent
                                                         : OpenedForReading::Outcome::Failed;
    opened.systemReason = systemError(error);
    return opened;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    opened.systemReason = systemError(errno);
    ::close(fd);
    return opened;
  }
  // A pipe or a device could block or never end; a folder holds no text.
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    opened.outcome = OpenedForReading::Outcome::NotAFile;
    return opened;
  }
  // Non-blocking mode was needed only for the open; failing to clear it is tolerated.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On success file owns fd and closes it; on failure it is still ours to close.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    opened.systemReason = file.errorString();
    ::close(fd);
    return opened;
  }
  opened.outcome = OpenedForReading::Outcome::Opened;
  // The mask drops the file type bits: 0100644 becomes 0644.
  opened.mode = static_cast<unsigned>(status.st_mode & 07777);
  return opened;
}

WholeFileRead readWholeFile(const QString& path, qint64 maxBytes) {
  WholeFileRead result;
  QFile file;
  const OpenedForReading opened = openForReading(path, file);
  switch (opened.outcome) {
    case OpenedForReading::Outcome::Opened:
      break;
    case OpenedForReading::Outcome::Absent:
      result.outcome = WholeFileRead::Outcome::Absent;
      return result;
    case OpenedForReading::Outcome::NotAFile:
      result.outcome = WholeFileRead::Outcome::NotAFile;
      return result;
    case OpenedForReading::Outcome::Failed:
      return result;
  }
  if (file.size() > maxBytes) {
    result.outcome = WholeFileRead::Outcome::TooLarge;
    return result;
  }
  // The extra byte exposes growth since the size check: with maxBytes 10, an 11th byte means
  // TooLarge, while exactly 10 is accepted.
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
  result.mode = opened.mode;
  return result;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  // Unbuffered: a failure of QSaveFile's own buffer flush would go unseen by
  // commit(), which would then replace the old file with a short one.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  qsizetype done = 0;
  // A write may take only part of the bytes, so each round resumes at done. Empty input skips the
  // loop and commits an empty file.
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

std::optional<QString> writeNewFile(const QString& path, const QByteArray& bytes, unsigned mode) {
  // mkostemp overwrites the six X's in this buffer, so it then holds the real name. Staying in the
  // target's folder keeps the rename within one file system.
  QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
  // mkstemp makes a file of its own (O_EXCL): nothing that was there is opened.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return systemError(errno);
  const auto failed = [&](int error) {
    ::close(fd);
    ::unlink(temporary.constData());
    return systemError(error);
  };
  // mkostemp creates the file with mode 0600, and fchmod ignores the umask.
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return failed(errno);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk instead of looping
    // forever.
    if (n <= 0) return failed(n < 0 ? errno : ENOSPC);
    done += static_cast<qsizetype>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave path naming incomplete
  // content.
  if (::fsync(fd) != 0) return failed(errno);
  if (::close(fd) != 0) {
    // Not through failed, which would close the descriptor a second time.
    const int error = errno;
    ::unlink(temporary.constData());
    return systemError(error);
  }
  // rename replaces a link at path itself, not what it points to.
  if (std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return systemError(error);
  }
  return std::nullopt;
}

}  // namespace vornic::persistence
