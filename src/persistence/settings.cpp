#include "persistence/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>

#include "persistence/whole_file.h"

namespace vornic::persistence {
namespace {

QString keyPath(const QString& section, const QString& key) { return section + u'/' + key; }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

using Kind = FileFailure::Kind;

FileFailure failure(Kind kind, const QString& path = {}) { return {kind, shown(path)}; }

// A store file's bytes and permission bits, or why they cannot be had. Absent is empty.
struct StoreBytes {
  std::optional<FileFailure> failure;
  QByteArray bytes;
  unsigned mode = 0600;
};

StoreBytes storeBytes(const QString& path) {
  const WholeFileRead file = readWholeFile(path, QSettingsStore::kMaxFileBytes);
  switch (file.outcome) {
    case WholeFileRead::Outcome::Read:
      return {std::nullopt, file.bytes, file.mode};
    case WholeFileRead::Outcome::Absent:
      return {};
    case WholeFileRead::Outcome::NotAFile:
      return {failure(Kind::StoreNotAFile, path), {}};
    case WholeFileRead::Outcome::TooLarge: {
      FileFailure tooLarge = failure(Kind::StoreTooLarge, path);
      tooLarge.limitBytes = QSettingsStore::kMaxFileBytes;
      return {tooLarge, {}};
    }
    case WholeFileRead::Outcome::Failed:
      break;
  }
  return {failure(Kind::StoreUnreadable, path), {}};
}

// QSettings parses and formats a private copy of the store. It keeps a file's
// contents and unsaved changes by name for the whole process, so working on the
// store file itself would let a failed save stay pending and answer later loads.
// The copy lives in a folder of its own under `base`.
class ParsedCopy {
 public:
  ParsedCopy(const QByteArray& bytes, const QString& base)
      : dir_(QDir(base).filePath(QStringLiteral("vornic-settings-XXXXXX"))) {
    if (!dir_.isValid()) {
      why_ = dir_.errorString();
      return;
    }
    const QString path = dir_.filePath(QStringLiteral("store.ini"));
    if (const auto notWritten = writeNewFile(path, bytes, 0600)) {
      why_ = *notWritten;
      return;
    }
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  bool ok() const { return settings_ != nullptr; }
  // Why the copy could not be made, in the system's words.
  const QString& why() const { return why_; }
  bool damaged() const { return settings_->status() == QSettings::FormatError; }
  QSettings& settings() { return *settings_; }
  // The copy's bytes after a sync, or nullopt when QSettings could not write them.
  std::optional<QByteArray> written() {
    settings_->sync();
    if (settings_->status() == QSettings::AccessError) return std::nullopt;
    const WholeFileRead file = readWholeFile(settings_->fileName(), qint64{1} << 30);
    if (file.outcome == WholeFileRead::Outcome::Absent) return QByteArray();
    if (file.outcome != WholeFileRead::Outcome::Read) return std::nullopt;
    return file.bytes;
  }

 private:
  QTemporaryDir dir_;
  QString why_;
  std::unique_ptr<QSettings> settings_;
};

// Where a working copy may go: the temporary folder, or, when that is full or
// closed, the store's own folder, which a save must be able to write anyway.
QStringList workingFolders(const QString& storePath) {
  QStringList folders{QDir::tempPath()};
  const QString beside = QFileInfo(storePath).absolutePath();
  if (QFileInfo(beside).isDir() && !folders.contains(beside)) folders << beside;
  return folders;
}

// Hands a working copy of the bytes to `use`, in the first folder that takes
// one; `use` says false when the copy failed it (its sync could not write), and
// the next folder is tried. When none will do, the failure names the temporary
// folder, not the store.
std::optional<FileFailure> onWorkingCopy(const QString& storePath, const QByteArray& bytes,
                                         const std::function<bool(ParsedCopy&)>& use) {
  QString why;
  for (const QString& folder : workingFolders(storePath)) {
    ParsedCopy copy(bytes, folder);
    if (!copy.ok()) {
      if (why.isEmpty()) why = copy.why();
      continue;
    }
    if (use(copy)) return std::nullopt;
  }
  FileFailure said = failure(Kind::StoreNoWorkingCopy, storePath);
  said.workingFolder = shown(QDir::tempPath());
  said.systemReason = why;
  return said;
}

QString textOf(const QVariant& value) {
  // What this program writes always reads back as a string; a hand-edited file
  // may hold an unquoted "1,2", which the INI reader turns into a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u',');
  return value.toString();
}

}  // namespace

QSettingsStore::QSettingsStore() = default;

QSettingsStore::QSettingsStore(const QString& iniPath) : iniPath_(iniPath) {}

// Kalmero.conf in $XDG_CONFIG_HOME or ~/.config. Without either there is no
// folder of the user's own: the file is not put at the filesystem root instead.
QString QSettingsStore::location() const {
  if (!iniPath_.isEmpty()) return iniPath_;
  if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") && qEnvironmentVariableIsEmpty("HOME")) {
    return {};
  }
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Kalmero.conf");
}

std::optional<FileFailure> QSettingsStore::readProblem() {
  loaded_.reset();
  const QString path = location();
  if (path.isEmpty()) return failure(Kind::StoreWithoutHome);
  const StoreBytes file = storeBytes(path);
  if (file.failure) return file.failure;
  bool damaged = false;
  Values values;
  const auto noCopy = onWorkingCopy(path, file.bytes, [&](ParsedCopy& copy) {
    damaged = copy.damaged();
    for (const QString& key : copy.settings().allKeys()) values[key] = textOf(copy.settings().value(key));
    return true;
  });
  if (noCopy) return noCopy;
  if (damaged) return failure(Kind::StoreDamaged, path);
  loaded_ = std::move(values);
  return std::nullopt;
}

QString QSettingsStore::read(const QString& section, const QString& key,
                             const QString& defaultValue) {
  const QString where = keyPath(section, key);
  if (const auto it = pending_.find(where); it != pending_.end()) return it->second;
  if (!loaded_) readProblem();
  if (!loaded_) return defaultValue;
  const auto it = loaded_->find(where);
  return it == loaded_->end() ? defaultValue : it->second;
}

void QSettingsStore::write(const QString& section, const QString& key, const QString& value) {
  pending_[keyPath(section, key)] = value;
}

SaveResult QSettingsStore::commit() {
  // Taken whatever happens: the next save writes the controls' values again.
  const Values values = std::exchange(pending_, {});
  loaded_.reset();
  const QString path = location();
  if (path.isEmpty()) return {failure(Kind::StoreWithoutHome), {}};
  const SaveResult cannotWrite{failure(Kind::StoreUnwritable, path), {}};

  const StoreBytes file = storeBytes(path);
  if (file.failure) return {file.failure, {}};
  const QByteArray& before = file.bytes;
  std::optional<QByteArray> after;
  bool damaged = false;
  if (auto noCopy = onWorkingCopy(path, before, [&](ParsedCopy& copy) {
        damaged = copy.damaged();
        for (const auto& [key, text] : values) copy.settings().setValue(key, text);
        after = copy.written();
        return after.has_value();
      })) {
    return {std::move(noCopy), {}};
  }

  // What QSettings could not read in a damaged file is dropped from the new one;
  // the old bytes are kept beside it so that nothing is lost.
  const QString keptAs = path + QStringLiteral(".damaged");
  const auto damage = [&](Kind kind) {
    FileFailure said = failure(kind, path);
    said.keptAs = shown(keptAs);
    return said;
  };
  // With the store's own permission bits: a private store stays private in its copy.
  if (damaged) {
    if (const auto notKept = writeNewFile(keptAs, before, file.mode)) {
      FileFailure said = damage(Kind::StoreDamagedCopyNotKept);
      said.systemReason = *notKept;
      return {said, {}};
    }
  }
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return cannotWrite;
  if (!writeWholeFile(path, *after)) return cannotWrite;
  if (!damaged) return {};
  return {std::nullopt, damage(Kind::StoreRewrittenAfterDamage)};
}

}  // namespace vornic::persistence
