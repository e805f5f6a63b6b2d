#pragma once
// The preferences: settings beyond the window's own, on pages of a dialog that
// the window makes once and keeps, so that the controls of each page, which hold
// those settings, live as long as the window. Opened with Ctrl+, from the
// window's context menu and from the tray menu.
#include <QDialog>

class QTabWidget;

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::app {

class Dialogs;

// Keeps one preference in the store's section of its own at once; a failure is
// said in a message box.
// Without a store, nothing is kept.
void keepPreference(persistence::SettingsStore* settings, Dialogs& dialogs, const QString& key, const QString& value);

class PreferencesDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit PreferencesDialog(QWidget* parent = nullptr);
  // The dialog takes `page` and shows it under a tab named `title`.
  void addPage(QWidget* page, const QString& title);
  // Shows the dialog in front, wherever it was.
  void present();

 private:
  QTabWidget* pages_;
};

}  // namespace vornic::app
