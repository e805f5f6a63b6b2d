// The pointer options with the real backends: a stand-in evdev pad in, XTest on
// a real X server out, and the X server's own word for what arrived.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/pointer_options_page.h"
#include "e2e_support.h"
#include "support/evdev_devices.h"
#include "support/evdev_stand_in.h"

namespace vornic::testing {
namespace {

// Drives the pointer options through the form and checks the effect on a real X display. Each test
// creates its pad, starts the form, sets options on the page and the main controls, places the
// pointer, and only then clicks activateVornic, so the polls never run with half the settings. A
// Scenario then takes turns waiting for a condition and acting on the pad, and the X observer
// supplies both the conditions and the final counts. The tests that count clicks put a catching
// window under the pointer before activation, so that no event goes elsewhere.
class PointerOptionsDesktop : public RealForm {
 protected:
  app::PointerOptionsPage& page() { return form->pointerOptions(); }
  void set(const char* key, const char* text) { page().field(key)->setText(QString::fromLatin1(text)); }
};

TEST_F(PointerOptionsDesktop, HeldASecondWithTheRampOnThePointerGoesTheCurvesDistance) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  // The stick's scale runs from 0 to 65535, so the full push to 32767 below just reaches this
  // threshold.
  form->controls().rightThreshold->setText("65535");
  form->controls().activateMouse->setChecked(true);
  form->controls().oneClick->setChecked(false);
  page().controls().ramp->setChecked(true);
  set("SlowSpeed", "100");
  set("TopSpeed", "1000");
  set("RampTime", "1000");
  set("Curve", "1");
  // Each tick is a millisecond on the poll's clock, whatever the machine's speed,
  // and the clock stands still at one second: the motion then adds nothing.
  int ticks = 0;
  // The count grows with every reading, but the time returned stops at 1.0: the first reading
  // gives 0, the 501st 0.5, and the 1001st and later ones 1.0. The scenario waits for a count
  // above 1010, so the poll has read the stopped clock several times before the stick is centred.
  form->directionPoll().setClock([&] { return std::min(ticks++, 1000) / 1000.0; });
  x.warp(100, 200);
  form->controls().activateVornic->click();

  Scenario user;
  user.then("the stick pushed right", user.after(20), [&] { pad.axis(0, 32767); })
      .then("a second on the poll's clock", [&] { return ticks > 1010; }, [&] { pad.centre(); });
  // The simulated second needs over a thousand clock readings, each at the real timer's pace,
  // hence the long limit.
  user.run(*form, 60000);
  // 100 t + 900 t^2 / 2 at t = 1, within a pixel.
  EXPECT_NEAR(x.pointer().x() - 100, 550, 1);
  EXPECT_EQ(x.pointer().y(), 200);
}

// A button's code is 1 shifted left by its index: index 3 gives 8, the code set below. Three
// presses are needed: the first locks, the second unlocks, and the third locks again so that the
// unplugging finds the button held.
TEST_F(PointerOptionsDesktop, DragLockHoldsButtonOneDownUntilTheNextPressAndLetsGoOnUnplug) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().activateMouse->setChecked(true);
  page().controls().dragLock->setChecked(true);
  set("DragLockCode", "8");  // the pad's fourth button
  x.warp(120, 120);
  form->controls().activateVornic->click();

  Scenario user;
  // The pause after the release matters: without it the next check could pass on the state from
  // before the form had seen the pad's button go up.
  user.then("the drag lock button pressed", user.after(20), [&] { pad.button(3, true); })
      .then("button 1 down in the X server", [&] { return x.buttons() == 1u; }, [&] { pad.button(3, false); })
      .then("a pause with nothing held", user.after(100))
      .then("button 1 still down", [&] { return x.buttons() == 1u; }, [&] { pad.button(3, true); })
      .then("button 1 up at the second press", [&] { return x.buttons() == 0u; }, [&] { pad.button(3, false); })
      .then("a pause", user.after(50), [&] { pad.button(3, true); })
      .then("down again at the third", [&] { return x.buttons() == 1u; }, [&] { pad.unplug(); })
      .then("up when the controller is unplugged", [&] { return x.buttons() == 0u; });
  // No checks follow, because each step's condition is itself the check: one that never comes true
  // fails the run.
  user.run(*form);
}

TEST_F(PointerOptionsDesktop, ADwellClicksOnceIntoARealClient) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().rightThreshold->setText("65535");
  form->controls().activateMouse->setChecked(true);
  // One step of 7 pixels goes beyond the dwell radius of 3 set below, so it cannot pass for
  // resting in place.
  form->controls().stepSizeSpin->setValue(7);
  page().controls().dwell->setChecked(true);
  set("DwellTime", "300");
  set("DwellRadius", "3");
  x.warp(100, 400);
  // The window spans x 50 to 249 and y 350 to 449, which holds both the start at (100, 400) and
  // the place of the click at (107, 400).
  x.catchButtons(50, 350, 200, 100);
  form->controls().activateVornic->click();

  XObserver::ButtonCounts afterAWhile;
  Scenario user;
  // The counts are read 600 ms after the click, two dwell times of 300 ms, so a dwell that
  // repeated at rest would show as a second press.
  user.then("the stick pushed right and back", user.after(20), [&] { pad.axis(0, 32767); })
      .then("the pointer 7 pixels right", [&] { return x.pointer() == QPoint(107, 400); }, [&] { pad.centre(); })
      .then("one click arrived", [&] { return x.caughtButtons().releases == 1; })
      .then("twice the dwell time at rest", user.after(600), [&] { afterAWhile = x.caughtButtons(); });
  user.run(*form);
  EXPECT_EQ(afterAWhile.presses, 1);
  EXPECT_EQ(afterAWhile.releases, 1);
}

TEST_F(PointerOptionsDesktop, ScrollButtonsReachARealClientAsWheelEvents) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().activateMouse->setChecked(true);
  page().controls().scroll->setChecked(true);
  set("ScrollUpCode", "4");    // the pad's third button
  set("ScrollDownCode", "8");  // its fourth
  set("ScrollSpeed", "20");
  x.warp(100, 400);
  x.catchButtons(50, 350, 200, 100);
  form->controls().activateVornic->click();

  Scenario user;
  // The wait is for at least three clicks, since more may arrive before the form sees the button
  // released.
  user.then("the scroll-down button held", user.after(20), [&] { pad.button(3, true); })
      .then("three wheel clicks down", [&] { return x.caughtButtons().wheelDown >= 3; }, [&] { pad.button(3, false); })
      .then("a pause", user.after(50), [&] { pad.button(2, true); })
      .then("a wheel click up", [&] { return x.caughtButtons().wheelUp >= 1; }, [&] { pad.button(2, false); });
  user.run(*form);
  const XObserver::ButtonCounts caught = x.caughtButtons();
  // X reports a wheel click as a press and release of a button of its own, so totals are compared
  // instead of fixed numbers: four clicks down and one up must give five presses and five
  // releases.
  EXPECT_EQ(caught.presses, caught.wheelUp + caught.wheelDown);  // no other button
  EXPECT_EQ(caught.presses, caught.releases);
  EXPECT_EQ(x.buttons(), 0u);
}

TEST_F(PointerOptionsDesktop, TheSecondStickReachesARealClientAsWheelEvents) {
  // A pad with a second stick, as the kernel's xpad driver shows one.
  EvdevStandInNode pad(shapes::xpadLike());
  start();
  form->controls().activateMouse->setChecked(true);
  form->controls().downThreshold->setText("65535");
  form->controls().upThreshold->setText("0");
  page().controls().scrollStick->setChecked(true);
  set("ScrollSpeed", "20");
  x.warp(100, 400);
  x.catchButtons(50, 350, 200, 100);
  form->controls().activateVornic->click();

  // This axis is signed with its centre at 0, so 32767 is fully down, -32768 fully up, and 0 lets
  // go.
  const auto secondStickY = [&](std::int16_t y) { pad.report({{EV_ABS, ABS_RY, y}}); };
  Scenario user;
  user.then("the second stick pushed down", user.after(20), [&] { secondStickY(32767); })
      .then("three wheel clicks down", [&] { return x.caughtButtons().wheelDown >= 3; }, [&] { secondStickY(0); })
      .then("a pause", user.after(50), [&] { secondStickY(-32768); })
      .then("a wheel click up", [&] { return x.caughtButtons().wheelUp >= 1; }, [&] { secondStickY(0); });
  user.run(*form);
  const XObserver::ButtonCounts caught = x.caughtButtons();
  EXPECT_EQ(caught.presses, caught.wheelUp + caught.wheelDown);  // no other button
  EXPECT_EQ(caught.presses, caught.releases);
  EXPECT_EQ(x.buttons(), 0u);
  EXPECT_EQ(x.pointer(), QPoint(100, 400));  // the first stick's pointer stayed
}

}  // namespace
}  // namespace vornic::testing
