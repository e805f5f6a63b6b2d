// End to end: the polls nested inside each other's waits, seen in the X server.
// A controller button acts while the stick is held at a threshold under "One
// click", and the stick moves the pointer while a controller button holds a
// mouse button; with the polls on their timers and with the polls asleep at rest.
#include <QTimer>

#include "e2e_support.h"
#include "support/case_names.h"

namespace vornic::testing {
namespace {

struct NestingCase {
  const char* what;
  bool deviceNode;  // with a node the polls sleep at rest and wake on its events
};

class PollNestingDesktop : public RealForm, public ::testing::WithParamInterface<NestingCase> {
 protected:
  VirtualPad virtualPad{"Pad"};
  StandInDeviceNode node{"/vornic-test/input/event0"};
  PadWithDeviceNode pad{virtualPad, node};
  // Ends every wait should a step never come, so that the scenario fails naming
  // it instead of holding the test inside a wait until its time-out.
  QTimer guard;

  void SetUp() override {
    ASSERT_TRUE(virtualPad.ok()) << padFailure();
    start(GetParam().deviceNode ? &node : nullptr);
    form->controls().activateMouse->setChecked(true);
    ASSERT_TRUE(form->controls().oneClick->isChecked());
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, form.get(), [this] { form->requestStop(); });
    guard.start(15000);
  }
  void runUser(Scenario& user) {
    form->controls().activateVornic->click();
    user.run(*form, 12000);
  }
};

TEST_P(PollNestingDesktop, TheStickHeldAtAThresholdAndAButtonPressedHoldTheMouseButtonUntilItsRelease) {
  form->controls().rightThreshold->setText("65535");
  x.warp(100, 100);  // away from our window
  bool waitingForTheCentre = false;
  unsigned heldAWhile = 0;
  Scenario user;
  user.then("the stick pushed right", user.after(20), [&] { pad.axis(0, 32767); })
      .then("the pointer 4 pixels right", [&] { return x.pointer() == QPoint(104, 100); },
            [&] { pad.button(0, true); })
      .then("button 1 down in the X server", [&] { return x.buttons() == 1u; },
            [&] { waitingForTheCentre = form->directionPoll().running(); })
      .then("held a while", user.after(100), [&] {
        heldAWhile = x.buttons();
        pad.button(0, false);
      })
      .then("button 1 up in the X server", [&] { return x.buttons() == 0u; }, [&] { pad.centre(); })
      .then("the wait for the centre over", [&] { return !form->directionPoll().running(); });
  runUser(user);
  EXPECT_TRUE(waitingForTheCentre) << "the press came after the wait for the centre had ended";
  EXPECT_EQ(heldAWhile, 1u);
  EXPECT_EQ(x.pointer(), QPoint(104, 100));  // one click: one move for the one deflection
}

TEST_P(PollNestingDesktop, AButtonHeldAndTheStickPushedMoveThePointerOnceWithTheMouseButtonDown) {
  form->controls().downThreshold->setText("65535");
  x.warp(120, 120);
  unsigned buttonsWhenMoved = 0;
  Scenario user;
  user.then("the button pressed", user.after(20), [&] { pad.button(0, true); })
      .then("button 1 down in the X server", [&] { return x.buttons() == 1u; },
            [&] { pad.axis(1, 32767); })
      .then("the pointer 4 pixels down", [&] { return x.pointer() == QPoint(120, 124); },
            [&] {
              buttonsWhenMoved = x.buttons();
              pad.centre();
            })
      .then("the wait for the centre over", [&] { return !form->directionPoll().running(); },
            [&] { pad.button(0, false); })
      .then("button 1 up in the X server", [&] { return x.buttons() == 0u; });
  runUser(user);
  EXPECT_EQ(buttonsWhenMoved, 1u);
  EXPECT_EQ(x.pointer(), QPoint(120, 124));
}

INSTANTIATE_TEST_SUITE_P(Schedules, PollNestingDesktop,
                         ::testing::Values(NestingCase{"polls on their timers", false},
                                           NestingCase{"polls asleep at rest", true}),
                         NamedByWhat{});

}  // namespace
}  // namespace vornic::testing
