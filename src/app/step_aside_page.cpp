/*
 * Lays out three controls and ties each to its own key in the preferences section of the settings
 * store. The constructor reads the store once into the controls, then connects their change
 * signals to keep(), which passes key and text on to be stored. From then on the controls
 * themselves hold the current values.
 */
#include "app/step_aside_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/preferences_dialog.h"
#include "app/start_up_page.h"
#include "persistence/settings.h"

namespace vornic::app {

namespace {
const QString kEnabledKey = QStringLiteral("StepAside");
const QString kChordKey = QStringLiteral("StepAsideChord");
const QString kHoldKey = QStringLiteral("StepAsideHoldMs");
}  // namespace

StepAsidePage::StepAsidePage(persistence::SettingsStore* settings, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      dialogs_(dialogs),
      enabled_(new QCheckBox(kStepAsideText, this)),
      chordCode_(new QLineEdit(this)),
      holdMs_(new QSpinBox(this)) {
  setObjectName(QStringLiteral("stepAsidePage"));
  enabled_->setObjectName(QStringLiteral("stepAside"));
  enabled_->setAccessibleDescription(
      QStringLiteral("Holding the chord switches Vornic off, releasing everything held; holding it again "
                     "switches it back on."));
  chordCode_->setObjectName(QStringLiteral("stepAsideChord"));
  chordCode_->setAccessibleName(QStringLiteral("Chord button code"));
  chordCode_->setAccessibleDescription(
      QStringLiteral("The button code of the chord's buttons held together, as the joystick test shows it."));
  // One bit per button: a code is a positive whole number.
  chordCode_->setValidator(new QIntValidator(1, 2147483647, chordCode_));
  holdMs_->setObjectName(QStringLiteral("stepAsideHold"));
  holdMs_->setAccessibleName(QStringLiteral("Hold time"));
  // Set before any value: a spin box clamps to its range, which ends at 99 by default, so 1500 set
  // earlier would become 99.
  holdMs_->setRange(200, 10000);
  holdMs_->setSingleStep(100);
  holdMs_->setSuffix(QStringLiteral(" ms"));
  holdMs_->setValue(kDefaultHoldMs);
  auto* layout = new QFormLayout(this);
  layout->addRow(enabled_);
  auto* chordCaption = new QLabel(QStringLiteral("Chord button code:"), this);
  chordCaption->setTextFormat(Qt::PlainText);
  chordCaption->setBuddy(chordCode_);
  layout->addRow(chordCaption, chordCode_);
  auto* holdCaption = new QLabel(QStringLiteral("Hold time:"), this);
  holdCaption->setTextFormat(Qt::PlainText);
  holdCaption->setBuddy(holdMs_);
  layout->addRow(holdCaption, holdMs_);

  if (settings_ && !settings_->readProblem()) {
    enabled_->setChecked(settings_->read(kPreferencesSection, kEnabledKey, {}) == u'1');
    // The validator judges what is typed, not setText(): the stored text appears as it is, number
    // or not.
    chordCode_->setText(settings_->read(kPreferencesSection, kChordKey, {}));
    bool number = false;
    const int hold = settings_->read(kPreferencesSection, kHoldKey, {}).toInt(&number);
    // Empty or non-numeric text keeps the default; a number out of range is clamped, so a stored
    // 50 shows as 200.
    if (number) holdMs_->setValue(hold);
  }
  // Connected only after the loading above, so that filling the controls writes nothing back.
  connect(enabled_, &QCheckBox::toggled, this,
          [this](bool on) { keep(kEnabledKey, on ? QStringLiteral("1") : QStringLiteral("0")); });
  // Comes on Enter or loss of focus, and only with text the validator accepts: emptying the field
  // leaves the stored code as it was.
  connect(chordCode_, &QLineEdit::editingFinished, this, [this] { keep(kChordKey, chordCode_->text()); });
  connect(holdMs_, &QSpinBox::valueChanged, this, [this](int ms) { keep(kHoldKey, QString::number(ms)); });
}

void StepAsidePage::keep(const QString& key, const QString& value) { keepPreference(settings_, dialogs_, key, value); }

}  // namespace vornic::app
