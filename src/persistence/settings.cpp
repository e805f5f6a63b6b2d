#include "persistence/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "persistence/whole_file.h"

namespace vornic::persistence {
namespace {

QString keyPath(const QString& section, const QString& key) { return section + u'/' + key; }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

const QString kNoHome = QStringLiteral(
    "there is no home folder (HOME is not set), so there is no place for the settings.");

// Reads a store file whole, or says why not. Absent is empty.
std::optional<QByteArray> storeBytes(const QString& path, QString& problem) {
  const WholeFileRead file = readWholeFile(path, QSettingsStore::kMaxFileBytes);
  switch (file.outcome) {
    case WholeFileRead::Outcome::Read:
      return file.bytes;
    case WholeFileRead::Outcome::Absent:
      return QByteArray();
    case WholeFileRead::Outcome::NotAFile:
      problem = QStringLiteral("\"%1\" is not a file.").arg(shown(path));
      return std::nullopt;
    case WholeFileRead::Outcome::TooLarge:
      problem = QStringLiteral("\"%1\" is larger than %2 MiB, far more than a settings store "
                               "holds, and was left unread.")
                    .arg(shown(path), QString::number(QSettingsStore::kMaxFileBytes / (1024 * 1024)));
      return std::nullopt;
    case WholeFileRead::Outcome::Failed:
      break;
  }
  problem = QStringLiteral("\"%1\" cannot be read.").arg(shown(path));
  return std::nullopt;
}

// QSettings parses and formats a private copy of the store. It keeps a file's
// contents and unsaved changes by name for the whole process, so working on the
// store file itself would let a failed save stay pending and answer later loads.
class ParsedCopy {
 public:
  explicit ParsedCopy(const QByteArray& bytes) {
    if (!dir_.isValid()) return;
    const QString path = dir_.filePath(QStringLiteral("store.ini"));
    if (!writeWholeFile(path, bytes).isEmpty()) return;
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  bool ok() const { return settings_ != nullptr; }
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
  std::unique_ptr<QSettings> settings_;
};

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

QString QSettingsStore::readProblem() {
  loaded_.reset();
  const QString path = location();
  if (path.isEmpty()) return kNoHome;
  QString problem;
  const std::optional<QByteArray> bytes = storeBytes(path, problem);
  if (!bytes) return problem;
  ParsedCopy copy(*bytes);
  if (!copy.ok()) return QStringLiteral("\"%1\" cannot be read.").arg(shown(path));
  if (copy.damaged()) return QStringLiteral("\"%1\" is damaged.").arg(shown(path));
  Values values;
  for (const QString& key : copy.settings().allKeys()) values[key] = textOf(copy.settings().value(key));
  loaded_ = std::move(values);
  return {};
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
  if (path.isEmpty()) return {kNoHome, {}};
  const QString cannotWrite = QStringLiteral("\"%1\" cannot be written.").arg(shown(path));

  QString problem;
  const std::optional<QByteArray> before = storeBytes(path, problem);
  if (!before) return {problem, {}};
  ParsedCopy copy(*before);
  if (!copy.ok()) return {cannotWrite, {}};
  const bool damaged = copy.damaged();
  for (const auto& [key, text] : values) copy.settings().setValue(key, text);
  const std::optional<QByteArray> after = copy.written();
  if (!after) return {cannotWrite, {}};

  // What QSettings could not read in a damaged file is dropped from the new one;
  // the old bytes are kept beside it so that nothing is lost.
  const QString keptAs = path + QStringLiteral(".damaged");
  if (damaged && !writeWholeFile(keptAs, *before).isEmpty()) {
    return {QStringLiteral("\"%1\" is damaged, and a copy of it could not be kept in \"%2\".")
                .arg(shown(path), shown(keptAs)),
            {}};
  }
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return {cannotWrite, {}};
  if (!writeWholeFile(path, *after).isEmpty()) return {cannotWrite, {}};
  if (!damaged) return {};
  return {{},
          QStringLiteral("\"%1\" was damaged, so it was written anew with the values just saved; "
                         "the damaged file is kept as \"%2\".")
              .arg(shown(path), shown(keptAs))};
}

}  // namespace vornic::persistence
