#pragma once
// The per-user settings store: text values addressed by section and key under the
// application "Kalmero", kept in an INI file, Kalmero.conf in the user's
// configuration folder. The file is read only when the user loads or saves.
#include <QString>
#include <map>
#include <optional>
#include <utility>

#include "persistence/file_failure.h"

namespace vornic::persistence {

struct SaveResult {
  // Set when nothing was saved.
  std::optional<FileFailure> failure;
  // Saved, but over a damaged file: what the user should know beyond "saved".
  std::optional<FileFailure> repaired;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Reads the store as it is now; nothing when that worked, else what is wrong.
  virtual std::optional<FileFailure> readProblem() = 0;
  virtual QString read(const QString& section, const QString& key, const QString& defaultValue) = 0;
  virtual void write(const QString& section, const QString& key, const QString& value) = 0;
  // Writes the values given since the last commit into the store.
  virtual SaveResult commit() = 0;
};

class QSettingsStore final : public SettingsStore {
 public:
  // Larger than this is no settings store of this program: refused unread.
  static constexpr qint64 kMaxFileBytes = qint64{4} * 1024 * 1024;

  QSettingsStore();                              // the user's own store
  explicit QSettingsStore(const QString& iniPath);  // a given file (tests)
  std::optional<FileFailure> readProblem() override;
  QString read(const QString& section, const QString& key, const QString& defaultValue) override;
  void write(const QString& section, const QString& key, const QString& value) override;
  SaveResult commit() override;
  // The file, or empty when there is no place for it (no home folder).
  QString location() const;

 private:
  using Values = std::map<QString, QString>;  // "Section/Key" -> text
  QString iniPath_;  // empty for the user's own store
  Values pending_;
  std::optional<Values> loaded_;  // what the last read found
};

}  // namespace vornic::persistence
