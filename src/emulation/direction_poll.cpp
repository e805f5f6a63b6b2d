#include "emulation/direction_poll.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <chrono>
#include <cmath>

#include "controller/controller.h"
#include "platform/input/input.h"

namespace vornic::emulation {

const QString kDwellWaitingText = QStringLiteral("A dwell click is waiting.");
const QString kDwellCancelledText = QStringLiteral("The dwell click is cancelled.");

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DirectionPoll::DirectionPoll(controller::ControllerLink& link, platform::InputInjector& input,
                             DirectionControls controls)
    : TrackedPoll(link), input_(input), c_(controls) {
  dwellTimer_.setSingleShot(true);
  QObject::connect(&dwellTimer_, &QTimer::timeout, [this] { onDwellTimer(); });
}

void DirectionPoll::onTimer() {
  track([this](const DirectionTickControls& settings) { return tick(settings); });
}

DirectionTickControls DirectionPoll::readControls() const {
  return {{c_.downThreshold->text(), c_.upThreshold->text(), c_.rightThreshold->text(), c_.leftThreshold->text(),
           c_.stepSize->text(), c_.activateMouse->isChecked(), c_.assignToKeyboard->isChecked(),
           c_.oneClick->isChecked()},
          readPointerOptions(c_.options)};
}

// One tick; true when it moved, typed, waited or runs a motion.
bool DirectionPoll::tick(const DirectionTickControls& controls) {
  const DirectionSettings& settings = controls.designed;
  const PointerOptions& options = controls.options;
  // The snapshot keeps the last good values when a read fails; acting on them
  // would repeat the last deflection on every tick until the controller returns.
  if (link_.readSelected() != platform::ReadStatus::Ok) {
    motion_.reset();
    stickScroll_.reset();
    cancelDwell();
    return false;
  }
  // The values this tick compares, before a wait reads again.
  const controller::ControllerReading reading = link_.snapshot;

  const QLocale locale;  // the user's, for thresholds as they typed them
  const double now = options.changesMotion() || options.dwell || options.scrollStick ? clock_() : 0;
  if (!options.dwell) {
    cancelDwell();
  } else if (dwell_.waiting() && options.dwellCancelCode && reading.buttons == *options.dwellCancelCode) {
    cancelDwell();
    sayDwell(kDwellCancelledText);
  }
  bool moving = false;
  DirectionActions actions;
  if (options.changesMotion() && !settings.oneClick) {
    PointerMotion::Result result = motion_.decide(settings, options, reading, locale, now);
    actions = result.actions;
    moving = result.moving;
  } else {
    motion_.reset();
    actions = decideDirections(settings, reading, locale);
  }
  for (const DirectionAction& action : actions) {
    switch (action.kind) {
      case DirectionAction::Kind::Move:
        input_.move(action.dx, action.dy);
        if (options.dwell) noteDwell(options, action.dx, action.dy, now);
        break;
      case DirectionAction::Kind::Type:
        input_.typeKeys(action.keys);
        break;
      case DirectionAction::Kind::WaitForCentre:
        controller::WaitForCentre(link_);
        break;
    }
  }
  if (options.scrollStick && settings.mouse) {
    const ScrollMotion::Result turn = stickScroll_.decideStick(options, secondStickScroll(settings, reading, locale),
                                                               now, input_.scrollStepsPerClick());
    if (turn.dx != 0 || turn.dy != 0) input_.scroll(turn.dx, turn.dy);
    // Held, the wheel goes on turning: the poll must not sleep.
    moving = moving || turn.held;
  } else {
    stickScroll_.reset();
  }
  return !actions.empty() || moving;
}

void DirectionPoll::noteDwell(const PointerOptions& options, std::int32_t dx, std::int32_t dy, double now) {
  if (!dwell_.noteMove(dx, dy, now, options.dwellRadius, options.dwellSeconds)) return;
  // Armed once per wait: the moves within it push the click back, and the timer
  // looks again when it fires, so a moving pointer costs no timer calls.
  dwellTimer_.start(static_cast<int>(std::ceil(options.dwellSeconds * 1000)));
  if (c_.options && c_.options->dwellStatus) c_.options->dwellStatus->setText(kDwellWaitingText);
  sayDwell(kDwellWaitingText);
}

void DirectionPoll::sayDwell(const QString& text) {
  if (c_.options && c_.options->sayDwell) c_.options->sayDwell(text);
}

void DirectionPoll::onDwellTimer() {
  const PointerOptions options = readPointerOptions(c_.options);
  if (!options.dwell) return cancelDwell();
  const double now = clock_();
  if (!dwell_.due(now)) {
    if (!dwell_.waiting()) return cancelDwell();
    dwellTimer_.start(std::max(1, static_cast<int>(std::ceil(dwell_.remaining(now) * 1000))));
    return;
  }
  cancelDwell();
  const platform::MouseButton button =
      options.dwellClick == DwellClick::Right ? platform::MouseButton::Right : platform::MouseButton::Left;
  const int clicks = options.dwellClick == DwellClick::Double ? 2 : 1;
  for (int i = 0; i < clicks; ++i) {
    input_.press(button);
    input_.release(button);
  }
}

void DirectionPoll::cancelDwell() {
  QLabel* status = c_.options ? c_.options->dwellStatus : nullptr;
  if (!dwell_.waiting() && !dwellTimer_.isActive() && (!status || status->text().isEmpty())) return;
  dwell_.cancel();
  dwellTimer_.stop();
  if (status) status->clear();
}

}  // namespace vornic::emulation
