#pragma once
// The per-user settings store: text values addressed by section and key under the
// application "Kalmero", in the platform's native form (an INI file under the
// user's configuration folder on Linux, the registry on Windows).
#include <QString>
#include <memory>

class QSettings;

namespace vornic::persistence {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Empty when the store can be read, else what is wrong with it, as the end of
  // a sentence for the user ("\"path\" cannot be read.").
  virtual QString readProblem() = 0;
  virtual QString read(const QString& section, const QString& key, const QString& defaultValue) = 0;
  virtual void write(const QString& section, const QString& key, const QString& value) = 0;
  // Writes pending values out; empty on success, else what went wrong, in the
  // same form ("\"path\" cannot be written.").
  virtual QString commit() = 0;
};

class QSettingsStore final : public SettingsStore {
 public:
  QSettingsStore();                              // the user's own store
  explicit QSettingsStore(const QString& iniPath);  // a given file (tests)
  ~QSettingsStore() override;
  QString readProblem() override;
  QString read(const QString& section, const QString& key, const QString& defaultValue) override;
  void write(const QString& section, const QString& key, const QString& value) override;
  QString commit() override;
  // Where the values are kept: the file, or the registry key on Windows.
  QString location() const;

 private:
  QString problemAndReopen(const QString& accessFailure);

  QString iniPath_;  // empty for the user's own store
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vornic::persistence
