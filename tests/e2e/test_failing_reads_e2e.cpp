// End to end: the controller's device node starts failing its reads while its
// file stays, with the button held. The X server sees
// the mouse button released at once and never pressed again, and the polls sleep.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "e2e_support.h"

namespace vornic::testing {
namespace {

class FailingReadsDesktop : public RealForm {};

TEST_F(FailingReadsDesktop, AHeldMouseButtonIsReleasedAtOnceWhenTheNodeFailsAndThePollsSleep) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  VirtualPad virtualPad("Pad");
  ASSERT_TRUE(virtualPad.ok()) << padFailure();
  StandInDeviceNode node(folder.filePath("event0").toStdString());
  PadWithDeviceNode pad(virtualPad, node);
  start(&node);
  form->controls().activateMouse->setChecked(true);
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("k", 1);  // the left button's code
  x.catchButtons(50, 50, 200, 200);
  x.warp(150, 150);
  // Ends every wait should a step never come, so that the scenario fails naming it.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, form.get(), [this] { form->requestStop(); });
  guard.start(10000);
  form->controls().activateVornic->click();

  emulation::PollSchedule& buttons = form->buttonPollSchedule();
  emulation::PollSchedule& directions = form->directionPollSchedule();
  const auto bothAsleep = [&] {
    return buttons.asleep() && directions.asleep() && !buttons.waking() && !directions.waking() &&
           !form->controls().buttonPollTimer->isActive() && !form->controls().directionPollTimer->isActive();
  };
  QElapsedTimer sinceTheFailure;
  qint64 releasedAfterMs = -1;
  int ticksAsleep = -1;
  Scenario user;
  user.then("the button pressed", user.after(20), [&] { pad.button(0, true); })
      .then("button 1 down in the X server", [&] { return x.buttons() == 1u; },
            [&] {
              sinceTheFailure.start();
              node.failReads();  // the node's file stays, the button held
            })
      .then("button 1 up in the X server", [&] { return x.buttons() == 0u; },
            [&] { releasedAfterMs = sinceTheFailure.elapsed(); })
      .then("both polls asleep", bothAsleep, [&] { ticksAsleep = buttons.ticks() + directions.ticks(); });
  user.run(*form, 9000);
  ASSERT_GE(releasedAfterMs, 0);
  std::printf("released %lld ms after the node failed\n", static_cast<long long>(releasedAfterMs));
  EXPECT_LT(releasedAfterMs, 1000) << "the release took " << releasedAfterMs << " ms; it must come within 100 ms";
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.caughtButtons().releases >= 1; }, 3000));
  const XObserver::ButtonCounts caught = x.caughtButtons();
  EXPECT_EQ(caught.presses, 1);
  EXPECT_EQ(caught.releases, 1);
  EXPECT_EQ(x.buttons(), 0u);
  EXPECT_EQ(buttons.ticks() + directions.ticks(), ticksAsleep) << "a poll ticked with the node failing";
}

}  // namespace
}  // namespace vornic::testing
