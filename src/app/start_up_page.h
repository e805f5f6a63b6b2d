#pragma once
// The preferences page of how Vornic starts: as the user left it, and at log-in.
// Its boxes hold the preferences; each change is kept in the settings store at
// once, in a section of its own beside the window's.
#include <QString>
#include <QWidget>

class QCheckBox;

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::app {

class Dialogs;

inline const QString kPreferencesSection = QStringLiteral("Preferences");
inline const QString kStartAsLeftText = QStringLiteral("Start as I left it");
inline const QString kStartAtLogInText = QStringLiteral("Start at log-in");
inline const QString kTrayIconText = QStringLiteral("Show an icon in the tray");

class StartUpPage final : public QWidget {
  Q_OBJECT
 public:
  // `autostartPath` is where the log-in entry goes; it starts `program`.
  // Without `settings`, every preference starts off and none is kept.
  StartUpPage(persistence::SettingsStore* settings, Dialogs& dialogs, QString autostartPath, QString program,
              QWidget* parent = nullptr);

  QCheckBox* startAsLeft() const { return startAsLeft_; }
  QCheckBox* startAtLogIn() const { return startAtLogIn_; }
  QCheckBox* trayIcon() const { return trayIcon_; }

 private:
  void keep(const QString& key, bool on);
  void switchAutostart(bool on);

  persistence::SettingsStore* settings_;
  Dialogs& dialogs_;
  QString autostartPath_;
  QString program_;
  QCheckBox* startAsLeft_;
  QCheckBox* startAtLogIn_;
  QCheckBox* trayIcon_;
};

}  // namespace vornic::app
