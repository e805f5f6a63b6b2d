#include "app/step_aside.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "app/accessibility.h"
#include "app/main_window.h"
#include "app/step_aside_page.h"
#include "platform/desktop/desktop_notice.h"
#include "platform/input/input.h"

namespace vornic::app {

StepAside::StepAside(MainWindow& window, StepAsidePage& page, platform::InputInjector& input, Notify notify)
    : window_(window), page_(page), input_(input), notify_(std::move(notify)) {
  if (!notify_) notify_ = [](const QString& summary, const QString& body) { platform::notifyDesktop(summary, body); };
  looks_.setInterval(kLookMs);
  connect(&looks_, &QTimer::timeout, this, [this] { look(); });
  connect(page_.enabled(), &QCheckBox::toggled, this, [this](bool on) { follow(on); });
  follow(page_.enabled()->isChecked());
}

void StepAside::follow(bool on) {
  heldSince_.invalidate();
  spent_ = false;
  if (on) {
    looks_.start();
  } else {
    looks_.stop();
  }
}

void StepAside::look() {
  // Read at the moment of use, as every setting is.
  bool number = false;
  const std::uint32_t chord = page_.chordCode()->text().toUInt(&number);
  controller::ControllerLink& link = window_.link();
  if (!number || chord == 0 || link.readSelected() != controller::ReadStatus::Ok) {
    heldSince_.invalidate();
    spent_ = false;
    return;
  }
  const bool held = (link.snapshot.buttons & chord) == chord;
  if (!held) {
    heldSince_.invalidate();
    spent_ = false;
    return;
  }
  if (spent_) return;
  if (!heldSince_.isValid()) heldSince_.start();
  if (heldSince_.elapsed() < page_.holdMs()->value()) return;
  spent_ = true;
  act();
}

void StepAside::act() {
  QCheckBox* active = window_.controls().activateVornic;
  const bool steppingAside = active->isChecked();
  // Nothing stays pressed while Vornic is off: not the buttons of the chord
  // either, where they are also mouse-button codes.
  if (steppingAside) input_.releaseAll();
  active->click();
  const QString& summary = steppingAside ? kSteppedAsideSummary : kBackSummary;
  const QString& body = steppingAside ? kSteppedAsideBody : kBackBody;
  if (!spoken_) {
    spoken_ = new SpokenNotice(&window_);
    spoken_->setObjectName(QStringLiteral("stepAsideNotice"));
    spoken_->show();
  }
  spoken_->say(summary + QStringLiteral(". ") + body);
  notify_(summary, body);
}

}  // namespace vornic::app
