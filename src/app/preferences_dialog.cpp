#include "app/preferences_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/start_up_page.h"
#include "persistence/settings.h"

namespace vornic::app {

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent), pages_(new QTabWidget(this)) {
  setObjectName(QStringLiteral("preferences"));
  setWindowTitle(QStringLiteral("Vornic preferences"));
  pages_->setObjectName(QStringLiteral("preferencePages"));
  pages_->setAccessibleName(QStringLiteral("Preference pages"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
}

void PreferencesDialog::addPage(QWidget* page, const QString& title) {
  page->setAccessibleName(title);
  pages_->addTab(page, title);
}

void keepPreference(persistence::SettingsStore* settings, Dialogs& dialogs, const QString& key, const QString& value) {
  if (!settings) return;
  settings->write(kPreferencesSection, key, value);
  const persistence::SaveResult saved = settings->commit();
  if (saved.failure) {
    dialogs.messageBox(QStringLiteral("The preference was not saved: %1").arg(failureText(saved.failure)));
  } else if (saved.repaired) {
    dialogs.messageBox(failureText(saved.repaired));
  }
}

void PreferencesDialog::present() {
  show();
  raise();
  activateWindow();
}

}  // namespace vornic::app
