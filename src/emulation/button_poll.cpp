#include "emulation/button_poll.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include "controller/controller.h"
#include "persistence/keylist.h"
#include "platform/input/input.h"

namespace vornic::emulation {

ButtonPoll::ButtonPoll(controller::ControllerLink& link, platform::InputInjector& input,
                       ButtonControls controls)
    : TrackedPoll(link), input_(input), c_(controls), keyListRows_(*c_.keyList) {
  persistence::KeyListModel* list = c_.keyList;
  const auto count = [this] { ++keyListRevision_; };
  QObject::connect(list, &QAbstractItemModel::rowsInserted, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::rowsRemoved, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::rowsMoved, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::dataChanged, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::modelReset, &keyListWatch_, count);
  QObject::connect(list, &QAbstractItemModel::layoutChanged, &keyListWatch_, count);
}

int ButtonPoll::KeyListRows::findJoyCode(std::int32_t code) const { return list_.findJoyCode(code); }

void ButtonPoll::onTimer() {
  bool ranToItsEnd = false;
  const bool ran = track([&](const ButtonTickControls& settings) {
    lastFailure_.clear();
    bool didSomething = false;
    ranToItsEnd = tick(settings, didSomething);
    return didSomething;
  });
  // A tick inside the closing yields of another makes none of its own, so that
  // ticks never pile up on the stack: the yields it would make are the outer
  // ones, or those of the wait it runs in.
  if (!ran || !ranToItsEnd || closingYields_) return;
  closingYields_ = true;
  // Once a pass finds nothing pending, the rest of the run would find nothing
  // either (what arrives meanwhile runs right after the tick), so they skip the
  // look that costs a microsecond or two each. Where nothing watches the yields
  // either, each of the rest would do nothing at all, so the run ends there: a
  // thousand empty passes would cost more than the whole tick.
  bool pending = true;
  for (int i = 0; i < kClosingYields && !link_.closing; ++i) {
    pending = link_.yieldToWindow(pending);
    if (!pending && !link_.yieldsWatched) break;
  }
  closingYields_ = false;
}

ButtonTickControls ButtonPoll::readControls() const {
  const QScrollBar& steps = *c_.stepSizeSpin;
  return {{c_.activateMouse->isChecked(),
          c_.activateKeyboard->isChecked(),
          c_.oneClick->isChecked(),
          c_.leftButtonCode->text(),
          c_.middleButtonCode->text(),
          c_.rightButtonCode->text(),
          c_.increaseStepCode->text(),
          c_.decreaseStepCode->text(),
          steps.value(),
          steps.minimum(),
          steps.maximum(),
          &keyListRows_,
          keyListRevision_},
          readPointerOptions(c_.options)};
}

void ButtonPoll::releaseDragLock() {
  if (!dragLock_.holding()) return;
  input_.release(platform::MouseButton::Left);
  dragLock_.released();
}

bool ButtonPoll::actOnOptions(const PointerOptions& options, std::uint32_t code, double now, bool& didSomething) {
  bool taken = false;
  if (options.dragLock) {
    switch (dragLock_.onCode(code, options.dragLockCode)) {
      case DragLock::Turn::Press:
        // Through the injector, which tells the guard: a kill releases it too.
        input_.press(platform::MouseButton::Left);
        didSomething = true;
        break;
      case DragLock::Turn::Release:
        input_.release(platform::MouseButton::Left);
        dragLock_.released();
        didSomething = true;
        break;
      case DragLock::Turn::None:
        break;
    }
    taken = taken || code == options.dragLockCode;
  } else {
    releaseDragLock();
  }
  if (options.scroll) {
    const ScrollMotion::Result turn = scroll_.decide(options, code, now, input_.scrollStepsPerClick());
    if (turn.dx != 0 || turn.dy != 0) input_.scroll(turn.dx, turn.dy);
    // Held, the wheel goes on turning: the poll must not sleep.
    didSomething = didSomething || turn.held;
    taken = taken || turn.held;
  } else {
    scroll_.reset();
  }
  // Codes that belong to the pointer's options are theirs alone.
  if (options.precision && code == options.precisionCode) taken = true;
  if (options.dwell && options.dwellCancelCode && code == *options.dwellCancelCode) taken = true;
  return taken;
}

// Runs the tick up to its closing yields; false when it ends early. read is what
// its read gave; didSomething tells whether it pressed, stepped, typed or waited.
bool ButtonPoll::tick(const ButtonTickControls& controls, bool& didSomething) {
  const ButtonSettings& settings = controls.designed;
  const PointerOptions& options = controls.options;
  // A failed read leaves the last good values in the snapshot: a button held when
  // the controller went would be pressed again on every tick.
  if (link_.readSelected() != platform::ReadStatus::Ok) {
    // Gone, the controller can never give the press that lets go.
    releaseDragLock();
    scroll_.reset();
    return false;
  }
  controller::ControllerReading reading = link_.snapshot;

  const bool anyOption = options.dragLock || options.scroll || options.repeatIgnoreSeconds > 0 ||
                         options.precision || options.dwell;
  if (anyOption || dragLock_.holding()) {
    const double now = clock_();
    reading.buttons = pressFilter_.filter(reading.buttons, now, options.repeatIgnoreSeconds);
    if (actOnOptions(options, reading.buttons, now, didSomething)) return true;
  }

  const ButtonDecision decision = decideButtons(settings, reading);
  for (const ButtonAction& action : decision.actions) {
    if (action.kind != ButtonAction::Kind::EndTick) didSomething = true;
    switch (action.kind) {
      case ButtonAction::Kind::HoldMouseButton: {
        input_.press(action.button);
        const controller::WaitEnd end = controller::WaitForRelease(link_);
        // Sent whatever ended the wait: a mouse button must never stay down.
        input_.release(action.button);
        // Without a read that shows rest the snapshot still holds the pressed
        // code, which the key list must not see as a new press.
        if (end != controller::WaitEnd::Rest) return false;
        break;
      }
      case ButtonAction::Kind::StepBy: {
        QScrollBar& steps = *c_.stepSizeSpin;
        steps.setValue(steps.value() + action.delta);  // its change event updates the step label now
        break;
      }
      case ButtonAction::Kind::TypeKeyListEntry: {
        const QString keyText = c_.keyList->text(action.row);
        if (!input_.typeKeys(keyText.toStdString())) {
          lastFailure_ = untypableEntryFailure(keyText);
          return false;
        }
        break;
      }
      case ButtonAction::Kind::WaitForRelease:
        controller::WaitForRelease(link_);
        break;
      case ButtonAction::Kind::EndTick:
        lastFailure_ = decision.failure;
        return false;
    }
  }
  return true;
}

}  // namespace vornic::emulation
