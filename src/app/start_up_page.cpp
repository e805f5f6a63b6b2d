#include "app/start_up_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/autostart.h"
#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/preferences_dialog.h"
#include "persistence/settings.h"

namespace vornic::app {

namespace {
const QString kStartAsLeftKey = QStringLiteral("StartAsLeft");
const QString kStartAtLogInKey = QStringLiteral("StartAtLogIn");
const QString kTrayIconKey = QStringLiteral("TrayIcon");

QCheckBox* box(const QString& text, const char* name, const QString& description, QWidget* parent) {
  auto* b = new QCheckBox(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleDescription(description);
  b->setToolTip(description);
  return b;
}
}  // namespace

StartUpPage::StartUpPage(persistence::SettingsStore* settings, Dialogs& dialogs, QString autostartPath,
                         QString program, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      dialogs_(dialogs),
      autostartPath_(std::move(autostartPath)),
      program_(std::move(program)),
      startAsLeft_(box(kStartAsLeftText, "startAsLeft",
                       QStringLiteral("At start-up, load the saved settings and the last key list, and switch "
                                      "on what was on at exit."),
                       this)),
      startAtLogIn_(box(kStartAtLogInText, "startAtLogIn",
                        QStringLiteral("Start Vornic hidden and active when you log in."), this)),
      trayIcon_(box(kTrayIconText, "trayIcon",
                    QStringLiteral("Keep Vornic in the tray: its picture shows whether Vornic is active, and "
                                   "its menu switches it, shows the window, opens the preferences and quits."),
                    this)) {
  setObjectName(QStringLiteral("startUpPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(startAsLeft_);
  layout->addWidget(startAtLogIn_);
  layout->addWidget(trayIcon_);
  layout->addStretch();

  // A store that cannot be read leaves every preference off, as a first run has them.
  if (settings_ && !settings_->readProblem()) {
    startAsLeft_->setChecked(settings_->read(kPreferencesSection, kStartAsLeftKey, {}) == u'1');
    startAtLogIn_->setChecked(settings_->read(kPreferencesSection, kStartAtLogInKey, {}) == u'1');
    trayIcon_->setChecked(settings_->read(kPreferencesSection, kTrayIconKey, {}) == u'1');
  }
  connect(startAsLeft_, &QCheckBox::toggled, this, [this](bool on) { keep(kStartAsLeftKey, on); });
  connect(startAtLogIn_, &QCheckBox::toggled, this, [this](bool on) { switchAutostart(on); });
  connect(trayIcon_, &QCheckBox::toggled, this, [this](bool on) { keep(kTrayIconKey, on); });
}

void StartUpPage::keep(const QString& key, bool on) {
  keepPreference(settings_, dialogs_, key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void StartUpPage::switchAutostart(bool on) {
  const auto failure = on ? writeAutostartEntry(autostartPath_, program_) : removeAutostartEntry(autostartPath_);
  if (failure) {
    // The box says what the session will do.
    const QSignalBlocker still(startAtLogIn_);
    startAtLogIn_->setChecked(!on);
    dialogs_.messageBox(failureText(failure));
    return;
  }
  keep(kStartAtLogInKey, on);
}

}  // namespace vornic::app
