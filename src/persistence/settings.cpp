#include "persistence/settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace vornic::persistence {
namespace {

QString keyPath(const QString& section, const QString& key) { return section + u'/' + key; }

// Organisation "Kalmero" and no application name: one file, Kalmero.conf in the
// user's configuration folder ($XDG_CONFIG_HOME or ~/.config) on Linux,
// HKEY_CURRENT_USER\Software\Kalmero on Windows.
std::unique_ptr<QSettings> openStore(const QString& iniPath) {
  if (!iniPath.isEmpty()) return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
  auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                              QStringLiteral("Kalmero"));
  // A system-wide Kalmero file must not stand in for a value the user never saved:
  // an absent key has to give the caller's default.
  settings->setFallbacksEnabled(false);
  return settings;
}

}  // namespace

QSettingsStore::QSettingsStore() : settings_(openStore({})) {}

QSettingsStore::QSettingsStore(const QString& iniPath)
    : iniPath_(iniPath), settings_(openStore(iniPath)) {}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::location() const { return settings_->fileName(); }

// QSettings never clears an error status once set, so after a failure every later
// save would claim to fail too. A fresh QSettings starts clean and holds what is on
// disk; the values that failed to go out are dropped, and the next save writes
// them again.
QString QSettingsStore::problemAndReopen(const QString& accessFailure) {
  const QString where = QDir::toNativeSeparators(settings_->fileName());
  QString message;
  switch (settings_->status()) {
    case QSettings::NoError:
      return {};
    case QSettings::AccessError:
      message = QStringLiteral("\"%1\" %2.").arg(where, accessFailure);
      break;
    case QSettings::FormatError:
      message = QStringLiteral("\"%1\" is damaged.").arg(where);
      break;
  }
  settings_.reset();
  settings_ = openStore(iniPath_);
  return message;
}

QString QSettingsStore::readProblem() {
  settings_->sync();  // re-reads a file that changed on disk
  return problemAndReopen(QStringLiteral("cannot be read"));
}

QString QSettingsStore::read(const QString& section, const QString& key,
                             const QString& defaultValue) {
  const QVariant value = settings_->value(keyPath(section, key));
  if (!value.isValid()) return defaultValue;
  // What this program writes always reads back as a string; a hand-edited file
  // may hold an unquoted "1,2", which the INI reader turns into a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u',');
  return value.toString();
}

void QSettingsStore::write(const QString& section, const QString& key, const QString& value) {
  settings_->setValue(keyPath(section, key), value);
}

QString QSettingsStore::commit() {
  settings_->sync();
  return problemAndReopen(QStringLiteral("cannot be written"));
}

}  // namespace vornic::persistence
