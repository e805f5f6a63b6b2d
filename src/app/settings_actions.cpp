// The save and load buttons of the thresholds and of the button codes.
#include <QLabel>
#include <QLineEdit>

#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/main_window.h"
#include "persistence/settings.h"

namespace vornic::app {

namespace {
const QString kSettingsSaved = QStringLiteral("Settings Saved!");
}  // namespace

namespace {
const QString kDirections = QStringLiteral("Directions");
const QString kButtons = QStringLiteral("Buttons");
}  // namespace

// One stored value: its key and the text of the control that holds it. An absent
// key reads as empty, or, where keepWhenAbsent, as the control's own text.
struct StoredText {
  QString key;
  std::function<QString()> get;
  std::function<void(const QString&)> set;
  bool keepWhenAbsent = false;
};

namespace {
template <typename Control>
StoredText stored(const char* key, Control* control, bool keepWhenAbsent = false) {
  return {QString::fromLatin1(key), [control] { return control->text(); },
          [control](const QString& text) { control->setText(text); }, keepWhenAbsent};
}
}  // namespace

void MainWindow::saveSettings(const QString& section, const std::vector<StoredText>& values) {
  auto& store = services_.settings;
  for (const StoredText& v : values) store.write(section, v.key, v.get());
  // Checked after writing: a failure must not be reported as success.
  const persistence::SaveResult saved = store.commit();
  if (saved.failure) {
    services_.dialogs.messageBox(QStringLiteral("The settings were not saved: %1").arg(failureText(saved.failure)));
  } else if (saved.repaired) {
    services_.dialogs.messageBox(kSettingsSaved + u' ' + failureText(saved.repaired));
  } else {
    services_.dialogs.messageBox(kSettingsSaved);
  }
}

void MainWindow::loadSettings(const QString& section, const std::vector<StoredText>& values) {
  auto& store = services_.settings;
  if (const auto problem = store.readProblem()) {
    services_.dialogs.messageBox(QStringLiteral("The settings were not loaded: %1").arg(failureText(problem)));
    return;
  }
  // Read everything first, then change the controls.
  std::vector<QString> texts;
  for (const StoredText& v : values) {
    texts.push_back(store.read(section, v.key, v.keepWhenAbsent ? v.get() : QString()));
  }
  for (std::size_t i = 0; i < values.size(); ++i) values[i].set(texts[i]);
}

std::vector<StoredText> MainWindow::directionSettings() const {
  return {stored("Left", controls_.leftThreshold), stored("Right", controls_.rightThreshold), stored("Up", controls_.upThreshold),
          stored("Down", controls_.downThreshold)};
}

std::vector<StoredText> MainWindow::buttonSettings() const {
  return {stored("Left", controls_.leftButtonCode), stored("Middle", controls_.middleButtonCode),
          stored("Right", controls_.rightButtonCode), stored("ISteps", controls_.increaseStepCode, true),
          stored("DSteps", controls_.decreaseStepCode, true)};
}

void MainWindow::saveThresholds() { saveSettings(kDirections, directionSettings()); }
void MainWindow::loadThresholds() { loadSettings(kDirections, directionSettings()); }
void MainWindow::saveButtonCodes() { saveSettings(kButtons, buttonSettings()); }
void MainWindow::loadButtonCodes() { loadSettings(kButtons, buttonSettings()); }

}  // namespace vornic::app
