#pragma once
// Vornic in the desktop's tray (a StatusNotifierItem where the desktop has a
// host for one, the older tray elsewhere): its picture says whether Vornic is
// active, and its menu runs the window's own handlers. Shown while the tray
// preference is on, or for a run started with --hidden; the window hides into
// it only while it is shown, and comes back if the tray goes away.
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

namespace vornic::app {

class MainWindow;

inline const QString kTrayActivateText = QStringLiteral("Activate Vornic!");
inline const QString kTrayShowText = QStringLiteral("Show the window");
inline const QString kTrayHideText = QStringLiteral("Hide the window");
inline const QString kTrayPreferencesText = QStringLiteral("Preferences...");
inline const QString kTrayQuitText = QStringLiteral("Quit");

class Tray final : public QObject {
  Q_OBJECT
 public:
  explicit Tray(MainWindow& window);

  static bool available();
  // Shows the icon for this run, whatever the preference says.
  void keepShown();
  bool shown() const { return icon_ && icon_->isVisible(); }
  // Into the tray where there is one; else minimised, and false.
  bool hideWindow();
  void showWindow();

  const QMenu& menu() const { return menu_; }
  // The picture now: the program's own while active, a greyed one while paused.
  const QIcon& picture() const;

 private:
  void showState();
  void followPreference(bool on);
  void comeBackIfTrayGone();
  void showIcon();

  MainWindow& window_;
  QIcon active_;
  QIcon paused_;  // drawn when the icon is first shown
  QMenu menu_;
  QAction* activate_;
  QAction* windowShown_;
  // Made only when first shown: asking for a tray joins the session bus, which a
  // run without the tray has no business with.
  std::unique_ptr<QSystemTrayIcon> icon_;
  QTimer trayWatch_;  // while the window is hidden: is the tray still there?
  bool forced_ = false;
};

}  // namespace vornic::app
