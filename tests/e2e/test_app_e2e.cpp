// End to end: the real window, a stand-in controller through the evdev service, the pointer,
// buttons and keys through XTest on a real X server.
#include <QLineEdit>
#include <QScreen>

#include "e2e_support.h"
#include "support/timer_ticks.h"

namespace vornic::testing {
namespace {

// The longest a condition may take to come true; a wait ends as soon as it does.
constexpr int kWaitMs = 3000;

class Desktop : public RealForm {};

// Raw axis values from -32768 to 32767 appear in the window as 0 to 65535, and the buttons as a
// sum of bits, one bit for each button held.
TEST_F(Desktop, TheDeviceListNamesTheControllerAndTheTestShowsItsValues) {
  VirtualPad pad("Vornic Test Pad");
  ASSERT_TRUE(pad.ok()) << padFailure();
  start();
  ASSERT_GE(form->controls().deviceList->count(), 1);
  EXPECT_EQ(form->controls().deviceList->itemText(0), "0 Vornic Test Pad");
  EXPECT_EQ(form->controls().deviceList->currentIndex(), 0);

  form->controls().joystickTestButton->click();
  // A stick at rest shows the middle of the range, which also proves that the test display has
  // begun to read the pad.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->controls().joystickX->text() == "32767"; }, kWaitMs));
  EXPECT_EQ(form->controls().joystickY->text(), "32767");
  EXPECT_EQ(form->controls().joystickButtons->text(), "0");
  pad.axis(0, -32768);
  pad.axis(1, 32767);
  pad.button(0, true);
  pad.button(2, true);
  // Buttons 0 and 2 give 1 + 4 = 5. They are sent after both axes, so once they show, the axis
  // texts can be checked without a wait of their own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->controls().joystickButtons->text() == "5"; }, kWaitMs));
  EXPECT_EQ(form->controls().joystickX->text(), "0");
  EXPECT_EQ(form->controls().joystickY->text(), "65535");
}

// The stick's far end, raw 32767, reads as 65535 and so equals the threshold: reaching it is
// enough. One deflection is worth one step of 7 pixels, and the stick has to come back to the
// centre before the next one counts.
TEST_F(Desktop, TheStickAtAThresholdMovesThePointerByTheStepOncePerDeflection) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().rightThreshold->setText("65535");  // right
  form->controls().activateMouse->setChecked(true);
  form->controls().stepSizeSpin->setValue(7);
  x.warp(300, 300);
  form->controls().activateVornic->click();

  // Sampled inside the steps, since by the end of the run the pointer has moved on. held is taken
  // 100 ms after the first step of 7 pixels, when a repeating move would already have passed 307.
  QPoint held, afterRelease;
  Scenario user;
  user.then("the stick pushed right", user.after(20), [&] { pad.axis(0, 32767); })
      .then("the pointer 7 pixels right", [&] { return x.pointer() == QPoint(307, 300); })
      .then("a hundred ticks with the stick held", user.after(100), [&] { held = x.pointer(); })
      .then("the stick back at the centre", user.after(0), [&] { pad.centre(); })
      .then("a pause", user.after(50), [&] { pad.axis(0, 32767); })
      .then("the pointer 7 pixels further", [&] { return x.pointer() == QPoint(314, 300); },
            [&] { pad.centre(); })
      .then("a pause after the release", user.after(50), [&] { afterRelease = x.pointer(); });
  user.run(*form);
  EXPECT_EQ(held, QPoint(307, 300));
  // Two deflections make 300 + 7 + 7 = 314; letting the stick go adds nothing.
  EXPECT_EQ(afterRelease, QPoint(314, 300));
}

// Presses the controller's button first and moves the stick second, so the pointer travels with
// the mouse button down, as in a drag.
TEST_F(Desktop, AHeldControllerButtonHoldsMouseButtonOneWhileTheStickMovesThePointer) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().activateMouse->setChecked(true);
  form->controls().oneClick->setChecked(false);
  form->controls().downThreshold->setText("65535");  // down
  // Hold the button over an empty part of the screen, away from our window.
  x.warp(100, 100);
  form->controls().activateVornic->click();

  // Read once the pointer has gone at least 40 pixels, from 100 to 140, and before the
  // controller's button is let go. A move that dropped the mouse button would leave 0 here.
  unsigned buttonsWhileMoving = 0;
  Scenario user;
  user.then("the button pressed", user.after(20), [&] { pad.button(0, true); })
      .then("button 1 down in the X server", [&] { return x.buttons() == 1u; }, [&] { pad.axis(1, 32767); })
      .then("the pointer moved down with the button held", [&] { return x.pointer().y() >= 140; },
            [&] {
              pad.centre();
              buttonsWhileMoving = x.buttons();
            })
      .then("a pause", user.after(30), [&] { pad.button(0, false); })
      .then("button 1 up in the X server", [&] { return x.buttons() == 0u; });
  user.run(*form);
  EXPECT_EQ(buttonsWhileMoving, 1u);
  // The stick moved on its vertical axis alone, so the column must be the one the pointer was put
  // in.
  EXPECT_EQ(x.pointer().x(), 100);
}

// No release ever comes from the pad here: the unplug follows the press directly, so the mouse
// button can come up only because the loss of the controller is noticed.
TEST_F(Desktop, UnpluggingTheControllerWhileAButtonIsHeldReleasesTheMouseButton) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().activateMouse->setChecked(true);
  x.warp(120, 120);
  form->controls().activateVornic->click();

  Scenario user;
  user.then("the button pressed", user.after(20), [&] { pad.button(0, true); })
      .then("button 1 down in the X server", [&] { return x.buttons() == 1u; }, [&] { pad.unplug(); })
      .then("button 1 up again", [&] { return x.buttons() == 0u; });
  user.run(*form);
  // The mouse button being up is not enough: the poll must not be left running for a controller
  // that is gone.
  EXPECT_FALSE(form->buttonPoll().running());
}

// Before, the snapshot kept the held code after the unplug and every later tick
// pressed again: dozens of clicks, and the key-list entry with that code typed.
TEST_F(Desktop, UnpluggingWhileAButtonIsHeldGivesOnePressAndOneReleaseOverTheNextSecond) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  form->controls().activateMouse->setChecked(true);
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("k", 1);  // the same code as the left button
  // The catching window covers 50 to 249 both ways, so the pointer at 150, 150 is inside it and
  // the presses are delivered there to be counted.
  x.catchButtons(50, 50, 200, 200);
  x.warp(150, 150);
  form->controls().activateVornic->click();

  Scenario user;
  user.then("the button pressed", user.after(20), [&] { pad.button(0, true); })
      .then("one press in the X server", [&] { return x.caughtButtons().presses == 1; },
            [&] { pad.unplug(); })
      .then("a second after the unplug", user.after(1000));
  user.run(*form);
  // Counted after the full second, so that late extra presses are in the total; the step above saw
  // only the first one.
  const XObserver::ButtonCounts caught = x.caughtButtons();
  EXPECT_EQ(caught.presses, 1);
  EXPECT_EQ(caught.releases, 1);
  EXPECT_EQ(x.buttons(), 0u);
}

// A controller with a device node: the polls sleep at rest, the stick still
// moves the pointer at once, and the unplug is heard without a tick.
TEST_F(Desktop, WithADeviceNodeThePollsSleepAtRestAndWakeOnTheStick) {
  VirtualPad virtualPad("Pad");
  ASSERT_TRUE(virtualPad.ok());
  StandInDeviceNode node("/vornic-test/input/event0");
  PadWithDeviceNode pad(virtualPad, node);
  start(&node);
  form->controls().rightThreshold->setText("65535");
  form->controls().activateMouse->setChecked(true);
  form->controls().stepSizeSpin->setValue(7);
  x.warp(300, 300);
  form->controls().activateVornic->click();
  emulation::PollSchedule& buttons = form->buttonPollSchedule();
  emulation::PollSchedule& directions = form->directionPollSchedule();
  const auto bothAsleep = [&] { return buttons.asleep() && directions.asleep(); };
  // The polls need a moment to find the pad at rest; counting ticks before both sleep would make
  // the comparison below fail by chance.
  ASSERT_TRUE(QTest::qWaitFor(bothAsleep, kWaitMs));
  EXPECT_EQ(virtualPad.node()->opens(), 1) << "one descriptor on the node: the joystick service's";

  // The two counts are summed, so a single tick of either poll during the next 200 ms shows.
  const int ticksAtRest = buttons.ticks() + directions.ticks();
  QTest::qWait(200);
  EXPECT_EQ(buttons.ticks() + directions.ticks(), ticksAtRest) << "a poll ticked at rest";
  EXPECT_FALSE(form->controls().buttonPollTimer->isActive());
  EXPECT_FALSE(form->controls().directionPollTimer->isActive());

  int ticksBeforeUnplug = 0;
  Scenario user;
  user.then("the stick pushed right", user.after(0), [&] { pad.axis(0, 32767); })
      .then("the pointer 7 pixels right", [&] { return x.pointer() == QPoint(307, 300); },
            [&] { pad.centre(); })
      .then("both polls asleep again", bothAsleep,
            [&] {
              // Both polls are asleep at this moment, so sleep alone would satisfy the last step
              // at once. Noting the count first makes that step wait for a tick that came after
              // the unplug.
              ticksBeforeUnplug = buttons.ticks() + directions.ticks();
              pad.unplug();
            })
      .then("the unplug heard: a tick found the controller gone, and both polls asleep while it is away",
            [&] { return buttons.ticks() + directions.ticks() > ticksBeforeUnplug && bothAsleep(); });
  user.run(*form);
  // Neither centring the stick nor the unplug may move the pointer again.
  EXPECT_EQ(x.pointer(), QPoint(307, 300));
}

// In the first entry, a and b are typed, {LEFT} puts the cursor between them and X goes in there,
// which gives aXb. In the second, + is Shift, so the a arrives as A.
TEST_F(Desktop, KeyListEntriesArriveInTheFocusedTextBox) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start();
  QLineEdit box;
  box.setWindowTitle("target");
  box.move(100, 500);
  box.resize(200, 30);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  x.focus(box);
  // Keys sent through the X server go to the window that has the focus, so nothing may be typed
  // before the box reports it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }, kWaitMs));

  form->keyList().append("ab{LEFT}X", 1);  // button 0
  form->keyList().append("+a", 2);         // button 1
  form->controls().activateKeyboard->setChecked(true);
  form->controls().activateVornic->click();

  QString first, second;
  Scenario user;
  user.then("button 0 pressed", user.after(20), [&] { pad.button(0, true); })
      .then("the first entry typed", [&] { return box.text() == "aXb"; })
      .then("held a while", user.after(100), [&] {
        // Taken 100 ms after the text was complete with the button still down, so an entry typed
        // again while held would show as extra text.
        first = box.text();
        pad.button(0, false);
      })
      .then("released", user.after(50), [&] {
        // Cleared between the two presses, so that the second entry is compared on its own.
        box.clear();
        pad.button(1, true);
      })
      .then("the second entry typed", [&] { return box.text() == "A"; })
      .then("held a while", user.after(100), [&] {
        second = box.text();
        pad.button(1, false);
      });
  user.run(*form);
  EXPECT_EQ(first, "aXb");  // one click: typed once per press
  EXPECT_EQ(second, "A");
}

TEST_F(Desktop, MouseWarpWrapsThePointerAroundTheScreen) {
  start();
  // The numbers below rest on this size: the last column is 1023 and the last row 767.
  EXPECT_EQ(form->screenWidthPx(), 1024);
  EXPECT_EQ(form->screenHeightPx(), 768);
  form->controls().mouseWarp->click();
  x.warp(1023, 400);
  // From the last column the pointer lands on column 1, not 0. Column 0 is itself an edge and
  // would send it straight back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.pointer() == QPoint(1, 400); }, kWaitMs));
  x.warp(500, 0);
  // The same upwards: row 0 leads to 766, one pixel inside the bottom row.
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.pointer() == QPoint(500, 766); }, kWaitMs));
  x.warp(1022, 1);
  // One pixel inside both edges nothing should happen, and a wait for a condition cannot show
  // that. Two timer ticks give a wrong warp its chance before the position is read.
  ASSERT_TRUE(waitForTicks(*form->controls().edgeWarpTimer, 2));
  EXPECT_EQ(x.pointer(), QPoint(1022, 1));
}

// An entry's number is its place in the list, so entries must keep their places as controllers
// come and go: a new pad is added at the end, and the selection stays on the first.
TEST_F(Desktop, ControllersPluggedInAfterStartUpJoinTheEndOfTheDeviceList) {
  auto first = std::make_unique<VirtualPad>("First Pad");
  ASSERT_TRUE(first->ok()) << padFailure();
  start();
  ASSERT_EQ(form->controls().deviceList->count(), 1);
  ASSERT_EQ(form->controls().deviceList->itemText(0), "0 First Pad");

  VirtualPad late("Late Pad");
  ASSERT_TRUE(late.ok()) << padFailure();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->controls().deviceList->count() == 2; }, kWaitMs));
  EXPECT_EQ(form->controls().deviceList->itemText(0), "0 First Pad");
  EXPECT_EQ(form->controls().deviceList->itemText(1), "1 Late Pad");
  EXPECT_EQ(form->controls().deviceList->currentIndex(), 0);

  // The new entry reads the new controller.
  form->controls().deviceList->setCurrentIndex(1);
  form->controls().joystickTestButton->click();
  late.button(3, true);
  // Button 3 is the bit worth 8. The first pad has nothing pressed, so this value can come only
  // from the late one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->controls().joystickButtons->text() == "8"; }, kWaitMs));

  // The first one unplugged and plugged in again takes its own entry back.
  first->unplug();
  // The new pad is built before the assignment destroys the old one, which is why the old one is
  // unplugged first: otherwise two pads of the same name would be present for a moment.
  first = std::make_unique<VirtualPad>("First Pad");
  ASSERT_TRUE(first->ok()) << padFailure();
  form->controls().deviceList->setCurrentIndex(0);
  first->button(1, true);
  // Button 1 is the bit worth 2, read through entry 0, which had pointed at the pad that went
  // away.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->controls().joystickButtons->text() == "2"; }, kWaitMs));
  // Time for a wrong third entry to appear, in case the returning pad were also taken for a new
  // one.
  QTest::qWait(1200);
  EXPECT_EQ(form->controls().deviceList->count(), 2);
}

TEST_F(Desktop, StartsWithoutAnyControllerAndScreenshotsTheWindow) {
  start();
  EXPECT_EQ(form->controls().deviceList->count(), 1);
  // With no controller the list still holds one entry: its number and a space, followed by an
  // empty name.
  EXPECT_EQ(form->controls().deviceList->itemText(0), "0 ");
  form->controls().joystickTestButton->click();
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 1));
  // A missing controller reads 0, not the 32767 of a centred stick. The tick waited for above
  // makes sure that the text comes from a reading.
  EXPECT_EQ(form->controls().joystickX->text(), "0");
  // The picture is taken only when the variable names a folder; without it the test ends with the
  // checks above.
  if (const char* dir = std::getenv("VORNIC_SCREENSHOT_DIR")) {
    // Window 0 stands for the whole screen, so the picture is cut from what the display shows at
    // the form's place, including whatever may lie over it.
    const QPixmap shot = form->screen()->grabWindow(0, form->x(), form->y(), form->width(), form->height());
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/vornic-window.png"));
  }
}

}  // namespace
}  // namespace vornic::testing
