// The running and idle tracking that both polls share, on a poll of its own whose
// controls are one text and whose tick reads the controller and does what the
// test says.
#include "emulation/poll_core.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "controller/controller.h"
#include "support/fake_joystick.h"

namespace vornic::emulation {
namespace {

using platform::FakeJoystick;

struct OneText {
  QString text;
  friend bool operator==(const OneText&, const OneText&) = default;
};

class ScriptedPoll final : public TrackedPoll<OneText> {
 public:
  ScriptedPoll(controller::ControllerLink& link, const QString& text) : TrackedPoll(link), text_(text) {}

  void onTimer() override {
    track([this](const OneText& controls) {
      seenText = controls.text;
      ++ticks;
      link_.readSelected();
      if (nested) {  // a tick that comes while this one runs
        nested = false;
        onTimer();
      }
      return act;
    });
  }

  bool act = false;
  bool nested = false;
  int ticks = 0;
  QString seenText;

 private:
  OneText readControls() const override { return {text_}; }
  const QString& text_;
};

struct Fixture {
  FakeJoystick joystick;
  int selected = 0;
  QString text = QStringLiteral("a");
  controller::ControllerLink link{joystick, [this] { return selected; }, [] {}};
  ScriptedPoll poll{link, text};
  Fixture() { joystick.plug(0, "Pad"); }
};

// Each row: what changes before the tick, what the tick does, and then whether
// the controls look changed before the tick and the next tick is idle after it.
TEST(PollTracking, TheNextTickIsIdleAfterANothingAndTheControlsAreComparedWithTheLastTick) {
  enum class Change { None, Text, Stick, Unplug, Selection };
  struct Row {
    const char* what;
    Change change;
    bool acts;
    bool changedBefore;  // controlsChanged() before the tick
    bool idleAfter;      // nextTickIsIdle() after it
  };
  // Whether the read could have changed since a tick is the schedule's to judge
  // (it knows when the controller's changes are announced): a tick that did
  // nothing says so, whatever it read.
  const Row rows[] = {
      {"the first tick has nothing to compare with", Change::None, false, true, true},
      {"the same nothing again", Change::None, false, false, true},
      {"a tick that acts", Change::None, true, false, false},
      {"nothing after it", Change::None, false, false, true},
      {"a control changed", Change::Text, false, true, true},
      {"a control changed, and the tick acts", Change::Text, true, true, false},
      {"the stick moved", Change::Stick, false, false, true},
      {"the controller went", Change::Unplug, false, false, true},
      {"another controller selected", Change::Selection, false, true, true},
      {"still the other", Change::None, false, false, true},
  };
  Fixture f;
  f.joystick.plug(1, "Other");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    switch (row.change) {
      case Change::None: break;
      case Change::Text:
        f.text = f.text == QStringLiteral("b") ? QStringLiteral("c") : QStringLiteral("b");
        break;
      case Change::Stick: f.joystick.set(0, FakeJoystick::at(0, 0)); break;
      case Change::Unplug: f.joystick.unplug(0); break;
      case Change::Selection: f.selected = 1; break;
    }
    EXPECT_EQ(f.poll.controlsChanged(), row.changedBefore);
    f.poll.act = row.acts;
    f.poll.onTimer();
    EXPECT_EQ(f.poll.nextTickIsIdle(), row.idleAfter);
    EXPECT_FALSE(f.poll.controlsChanged());
    EXPECT_FALSE(f.poll.running());
  }
  EXPECT_EQ(f.poll.seenText, QStringLiteral("c"));  // the tick acts on the controls as read for it
}

TEST(PollTracking, ATickThatComesWhileOneRunsIsSkipped) {
  Fixture f;
  f.poll.nested = true;
  f.poll.onTimer();
  EXPECT_EQ(f.poll.ticks, 1);
  EXPECT_FALSE(f.poll.running());
}

}  // namespace
}  // namespace vornic::emulation
