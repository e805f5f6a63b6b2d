#include "emulation/button_poll.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>

#include <optional>

#include "controller/controller.h"
#include "persistence/keylist.h"
#include "persistence/numbers.h"
#include "platform/input/input.h"

namespace vornic::emulation {

namespace {
enum class Action { MouseButton, IncreaseStep, DecreaseStep };

struct CodeCaption {
  QLabel* ButtonControls::*label;
  Action action;
  std::optional<platform::MouseButton> button;  // for Action::MouseButton
};

// In the order they are compared; the first that equals the code acts.
constexpr CodeCaption kCaptions[] = {
    {&ButtonControls::leftButtonCode, Action::MouseButton, platform::MouseButton::Left},
    {&ButtonControls::middleButtonCode, Action::MouseButton, platform::MouseButton::Middle},
    {&ButtonControls::rightButtonCode, Action::MouseButton, platform::MouseButton::Right},
    {&ButtonControls::increaseStepCode, Action::IncreaseStep, std::nullopt},
    {&ButtonControls::decreaseStepCode, Action::DecreaseStep, std::nullopt},
};
}  // namespace

ButtonPoll::ButtonPoll(controller::ControllerLink& link, platform::InputInjector& input,
                       ButtonControls controls)
    : link_(link), input_(input), c_(controls) {
  persistence::KeyListModel* list = c_.keyList;
  const auto count = [this] { ++keyListRevision_; };
  QObject::connect(list, &QAbstractItemModel::rowsInserted, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::rowsRemoved, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::rowsMoved, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::dataChanged, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::modelReset, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::layoutChanged, &keyListWatch_, count);
}

void ButtonPoll::onTimer() {
  if (running_) return;
  running_ = true;
  lastFailure_.clear();
  Seen seen = controlsNow();
  Read read;
  bool didSomething = false;
  const bool ranToItsEnd = tick(read, didSomething);
  nextTickIsIdle_ = !didSomething;
  lastSeen_ = std::move(seen);
  running_ = false;
  // A tick inside the closing yields of another makes none of its own, so that
  // ticks never pile up on the stack: the yields it would make are the outer
  // ones, or those of the wait it runs in.
  if (!ranToItsEnd || closingYields_) return;
  closingYields_ = true;
  // Once a pass finds nothing pending, the rest of the run would find nothing
  // either (what arrives meanwhile runs right after the tick), so they skip the
  // look that costs a microsecond or two each.
  bool pending = true;
  for (int i = 0; i < kClosingYields && !link_.closing; ++i) pending = link_.yieldToWindow(pending);
  closingYields_ = false;
}

ButtonPoll::Seen ButtonPoll::controlsNow() const {
  return {link_.selectedId(),
          c_.activateMouse->isChecked(),
          c_.activateKeyboard->isChecked(),
          c_.oneClick->isChecked(),
          c_.leftButtonCode->text(),
          c_.middleButtonCode->text(),
          c_.rightButtonCode->text(),
          c_.increaseStepCode->text(),
          c_.decreaseStepCode->text(),
          c_.stepSizeSpin->value(),
          keyListRevision_};
}

bool ButtonPoll::controlsChanged() const { return lastSeen_ != controlsNow(); }

// Runs the tick up to its closing yields; false when it ends early. read is what
// its read gave; didSomething tells whether it pressed, stepped, typed or waited.
bool ButtonPoll::tick(Read& read, bool& didSomething) {
  bool acted = false;
  // A failed read leaves the last good values in the snapshot: a button held when
  // the controller went would be pressed again on every tick.
  read.status = link_.readSelected();
  if (read.status != platform::ReadStatus::Ok) return false;
  read.values = link_.snapshot;

  const std::uint32_t code = link_.snapshot.buttons;
  if (c_.activateMouse->isChecked() && code != 0) {
    const QLocale locale;
    for (const CodeCaption& caption : kCaptions) {
      QLabel* label = c_.*caption.label;
      const std::optional<std::int32_t> value = persistence::readWholeNumber(label->text(), locale);
      if (!value) {
        lastFailure_ =
            QStringLiteral("The button code \"%1\" is not a whole number.").arg(label->text());
        return false;
      }
      if (static_cast<std::uint32_t>(*value) != code) continue;

      QScrollBar* steps = c_.stepSizeSpin;
      switch (caption.action) {
        case Action::MouseButton: {
          didSomething = true;
          input_.press(*caption.button);
          const controller::WaitEnd end = controller::WaitForRelease(link_);
          // Sent whatever ended the wait: a mouse button must never stay down.
          input_.release(*caption.button);
          // Without a read that shows rest the snapshot still holds the pressed
          // code, which the key list must not see as a new press.
          if (end != controller::WaitEnd::Rest) return false;
          break;
        }
        case Action::IncreaseStep:
          if (steps->value() == steps->maximum()) return false;
          steps->setValue(steps->value() + 1);  // its change event updates the step label now
          acted = true;
          didSomething = true;
          break;
        case Action::DecreaseStep:
          if (steps->value() == steps->minimum()) return false;
          steps->setValue(steps->value() - 1);
          acted = true;
          didSomething = true;
          break;
      }
      break;
    }
  }

  // 0 is what the controller reports with no button pressed: an entry with that
  // code would be typed on every tick, and after every click.
  if (c_.activateKeyboard->isChecked() && link_.snapshot.buttons != 0) {
    const auto wanted = static_cast<std::int32_t>(link_.snapshot.buttons);
    const int row = c_.keyList->findJoyCode(wanted);
    if (row >= 0) {
      acted = true;
      didSomething = true;
      if (!input_.typeKeys(c_.keyList->text(row).toStdString())) {
        lastFailure_ =
            QStringLiteral("The key list entry \"%1\" cannot be typed.").arg(c_.keyList->text(row));
        return false;
      }
    }
  }

  if (!c_.oneClick->isChecked()) acted = false;
  if (acted) controller::WaitForRelease(link_);
  return true;
}

}  // namespace vornic::emulation
