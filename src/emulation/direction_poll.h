#pragma once
// The direction poll (directionPollTimer): a stick position equal to a threshold moves the
// pointer by the step size and/or types the arrow key.
#include <QTimer>
#include <functional>

#include "emulation/direction_decision.h"
#include "emulation/dwell.h"
#include "emulation/pointer_motion.h"
#include "emulation/pointer_option_controls.h"
#include "emulation/poll_core.h"
#include "emulation/scroll.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vornic::platform {
class InputInjector;
}
namespace vornic::controller {
class ControllerLink;
}

namespace vornic::emulation {

struct DirectionControls {
  QLineEdit* leftThreshold = nullptr;
  QLineEdit* rightThreshold = nullptr;
  QLineEdit* upThreshold = nullptr;
  QLineEdit* downThreshold = nullptr;
  QLabel* stepSize = nullptr;
  QCheckBox* activateMouse = nullptr;
  QCheckBox* assignToKeyboard = nullptr;
  QCheckBox* oneClick = nullptr;
  // The pointer options' controls; none, and the poll is as designed.
  const PointerOptionControls* options = nullptr;
};

// What a direction-poll tick reads of the controls.
// What a dwell's wait says, on its status label and to the screen reader.
extern const QString kDwellWaitingText;
extern const QString kDwellCancelledText;

struct DirectionTickControls {
  DirectionSettings designed;
  PointerOptions options;
  friend bool operator==(const DirectionTickControls&, const DirectionTickControls&) = default;
};

// Seconds on a steady clock; tests hand in their own.
using SecondsClock = std::function<double()>;
double steadySeconds();

class DirectionPoll final : public TrackedPoll<DirectionTickControls> {
 public:
  DirectionPoll(controller::ControllerLink& link, platform::InputInjector& input,
                DirectionControls controls);

  // One tick. A tick that comes while an earlier one is still waiting is skipped,
  // so that "One click" holds.
  void onTimer() override;
  void setClock(SecondsClock clock) { clock_ = std::move(clock); }
  // True while a dwell click waits for its time.
  bool dwellWaiting() const { return dwell_.waiting(); }
  // Ends a waiting dwell click without clicking (the poll switched off).
  void cancelDwell();

 private:
  DirectionTickControls readControls() const override;
  bool tick(const DirectionTickControls& settings);
  void noteDwell(const PointerOptions& options, std::int32_t dx, std::int32_t dy, double now);
  void onDwellTimer();
  void sayDwell(const QString& text);

  platform::InputInjector& input_;
  DirectionControls c_;
  SecondsClock clock_ = steadySeconds;
  PointerMotion motion_;
  ScrollMotion stickScroll_;  // the second stick's
  Dwell dwell_;
  QTimer dwellTimer_;  // runs only while a dwell click waits
};

}  // namespace vornic::emulation
