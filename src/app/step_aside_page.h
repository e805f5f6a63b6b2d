#pragma once
// The preferences page of the chord that steps aside: whether it is on, the
// controller's buttons that make it (a button code, as the joystick test shows
// it) and how long it is held. Its controls hold those settings; each change is
// kept in the settings store at once.
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::app {

class Dialogs;

inline const QString kStepAsideText = QStringLiteral("Step aside on a chord");
inline constexpr int kDefaultHoldMs = 1500;

class StepAsidePage final : public QWidget {
  Q_OBJECT
 public:
  // Without `settings`, the chord starts off and nothing is kept.
  StepAsidePage(persistence::SettingsStore* settings, Dialogs& dialogs, QWidget* parent = nullptr);
  QCheckBox* enabled() const { return enabled_; }
  QLineEdit* chordCode() const { return chordCode_; }
  QSpinBox* holdMs() const { return holdMs_; }

 private:
  void keep(const QString& key, const QString& value);
  persistence::SettingsStore* settings_;
  Dialogs& dialogs_;
  QCheckBox* enabled_;
  QLineEdit* chordCode_;
  QSpinBox* holdMs_;
};

}  // namespace vornic::app
