#include "app/code_from_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QLineEdit>

#include "app/button_prompts.h"
#include "app/preferences_dialog.h"
#include "app/start_up_page.h"
#include "controller/controller.h"
#include "persistence/settings.h"

namespace vornic::app {

namespace {
const QString kPressToSetKey = QStringLiteral("PressToSetCodes");
}  // namespace

CodesPage::CodesPage(persistence::SettingsStore* settings, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), pressToSet_(new QCheckBox(kPressToSetText, this)) {
  setObjectName(QStringLiteral("codesPage"));
  pressToSet_->setObjectName(QStringLiteral("pressToSetCodes"));
  pressToSet_->setAccessibleDescription(
      QStringLiteral("While a button-code prompt is open, or the Joy Code box has the focus, pressing the "
                     "controller's buttons fills in their code."));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pressToSet_);
  layout->addStretch();
  if (settings && !settings->readProblem()) {
    pressToSet_->setChecked(settings->read(kPreferencesSection, kPressToSetKey, {}) == u'1');
  }
  connect(pressToSet_, &QCheckBox::toggled, this, [settings, &dialogs](bool on) {
    keepPreference(settings, dialogs, kPressToSetKey, on ? QStringLiteral("1") : QStringLiteral("0"));
  });
}

CodeFromController::CodeFromController(controller::ControllerLink& link, QLineEdit* joyCode, const QCheckBox* enabled)
    : link_(link), joyCode_(joyCode), enabled_(enabled) {
  looks_.setInterval(kLookMs);
  connect(&looks_, &QTimer::timeout, this, [this] { look(); });
  connect(qApp, &QApplication::focusChanged, this, [this] { followFocus(); });
}

bool CodeFromController::enabled() const { return enabled_->isChecked(); }

void CodeFromController::fill(std::function<void(const QString&)> into) {
  prompting_ = true;
  into_ = std::move(into);
  pressed_ = 0;
  looks_.start();
}

void CodeFromController::stop() {
  prompting_ = false;
  into_ = {};
  followFocus();
}

void CodeFromController::followFocus() {
  if (prompting_) return;
  if (joyCode_->hasFocus() && enabled()) {
    QLineEdit* box = joyCode_;
    into_ = [box](const QString& code) { box->setText(code); };
    pressed_ = 0;
    looks_.start();
  } else {
    into_ = {};
    looks_.stop();
  }
}

void CodeFromController::look() {
  if (!into_ || !enabled() || link_.readSelected() != controller::ReadStatus::Ok) return;
  const std::uint32_t held = link_.snapshot.buttons;
  if (held == 0) {
    pressed_ = 0;
    return;
  }
  // A chord is pressed one button after another: its code is all of them.
  const std::uint32_t code = pressed_ | held;
  if (code == pressed_) return;
  pressed_ = code;
  into_(QString::number(code));
}

std::optional<QString> PressedCodeDialogs::inputBoxOrCancel(const QString& prompt) {
  const bool asksForACode = prompt == kMouseButtonPrompt || prompt == kIncreasePrompt || prompt == kDecreasePrompt;
  if (!codes_ || !codes_->enabled() || !asksForACode) return asked_.inputBoxOrCancel(prompt);
  codes_->fill([](const QString& code) {
    if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) box->setTextValue(code);
  });
  std::optional<QString> answer = asked_.inputBoxOrCancel(prompt + QStringLiteral("\n\n") + kPressToSetLine);
  codes_->stop();
  return answer;
}

}  // namespace vornic::app
