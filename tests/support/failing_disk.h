#pragma once
// Two ways to make this process's file writes fail while a test saves: a limit
// on the size of the files it may write (works for every user), and a small
// tmpfs filled to the last byte (a real "No space left on device"; needs root).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vornic::testing {

// Limits the size of files this process may write, for one scope. Unlike chmod,
// this stops root as well.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of ending the process
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
  bool ok_ = false;
};

// A tmpfs of a few blocks mounted on a temporary folder, unmounted again at the
// end of the scope. mounted() is false where this process may not mount
// (not root, or a container without CAP_SYS_ADMIN); why() says what failed.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const char* size = "size=256k") {
    if (!base_.isValid()) {
      why_ = "no temporary folder";
      return;
    }
    const QByteArray where = QFile::encodeName(base_.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, size) != 0) {
      why_ = QStringLiteral("mount -t tmpfs failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    mounted_ = true;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(QFile::encodeName(base_.path()).constData(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  QString why() const { return why_; }
  QString filePath(const QString& name) const { return base_.filePath(name); }

  // Writes a filler file until the file system refuses a single byte more.
  // True when it ends full.
  bool fill() const {
    QFile filler(filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // Whatever part of a block still fits, byte by byte.
    while (filler.write("f", 1) == 1) {
    }
    return filler.error() != QFileDevice::NoError;
  }

 private:
  QTemporaryDir base_;
  bool mounted_ = false;
  QString why_;
};

// Makes this thread obey file permission bits for one scope, as an ordinary
// user's process does, even when the tests run as root: the two capabilities
// that let root past them leave the thread's effective set (and come back after).
class PermissionBitsApply {
 public:
  PermissionBitsApply() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (const unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    }
    ok_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~PermissionBitsApply() {
    if (ok_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionBitsApply(const PermissionBitsApply&) = delete;
  PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
};

}  // namespace vornic::testing
