// The activation box, the warp box, the spin scroll bars and their mirrors, the
// help buttons, Minimize and Exit, and the joystick test display.
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest/QTest>

#include "app/form1.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

class WindowActions : public FormTest {
 protected:
  void SetUp() override {
    joystick.plug(0, "Pad");
    load();
  }
  std::vector<bool> pollAndBoxStates() {
    return {form->Timer1->isActive(), form->Timer2->isActive(), form->Text1->isEnabled(),
            form->Text2->isEnabled(), form->Text3->isEnabled(), form->Text4->isEnabled(),
            form->Command2->isEnabled()};
  }
  // Clicks the upper or lower arrow of a scroll bar with the mouse.
  static void clickArrow(QScrollBar* bar, bool upper) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    const QRect r = bar->style()->subControlRect(
        QStyle::CC_ScrollBar, &opt, upper ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
  }
};

TEST_F(WindowActions, ActivationBoxInvertsBothPollsTheThresholdBoxesAndTheTestButton) {
  const std::vector<bool> off{false, false, true, true, true, true, true};
  const std::vector<bool> on{true, true, false, false, false, false, false};
  form->Check5->click();
  EXPECT_TRUE(form->Check5->isChecked());
  EXPECT_EQ(pollAndBoxStates(), on);
  form->Check5->click();
  EXPECT_FALSE(form->Check5->isChecked());
  EXPECT_EQ(pollAndBoxStates(), off);
  EXPECT_FALSE(form->Timer3->isActive());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowActions, ChangingTheTimerDelayStartsBothPollsAndTheBoxThenStopsThem) {
  form->VScroll3->triggerAction(QAbstractSlider::SliderSingleStepSub);  // upper arrow
  EXPECT_EQ(form->Label28->text(), "51");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->Timer2->isActive());
  EXPECT_EQ(form->Timer1->interval(), 51);
  EXPECT_EQ(form->Timer2->interval(), 51);
  form->Check5->click();  // ticks the box, and so switches the running polls off
  EXPECT_TRUE(form->Check5->isChecked());
  EXPECT_EQ(pollAndBoxStates(), (std::vector<bool>{false, false, false, false, false, false, false}));
  form->Check5->click();
  EXPECT_EQ(pollAndBoxStates(), (std::vector<bool>{true, true, true, true, true, true, true}));
}

TEST_F(WindowActions, TimerDelayArrowsStepByFiftyWithinOneAndAThousand) {
  std::vector<int> up{form->VScroll3->value()};
  for (int i = 0; i < 25; ++i) {
    form->VScroll3->triggerAction(QAbstractSlider::SliderSingleStepSub);
    up.push_back(form->VScroll3->value());
  }
  EXPECT_EQ(up[1], 51);
  EXPECT_EQ(up[2], 101);
  EXPECT_EQ(up[19], 951);
  EXPECT_EQ(up[20], 1000);
  EXPECT_EQ(up.back(), 1000);
  EXPECT_EQ(form->Label28->text(), "1000");
  std::vector<int> down;
  for (int i = 0; i < 25; ++i) {
    form->VScroll3->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    down.push_back(form->VScroll3->value());
  }
  EXPECT_EQ(down[0], 950);
  EXPECT_EQ(down[18], 50);
  EXPECT_EQ(down[19], 1);
  EXPECT_EQ(down.back(), 1);
  EXPECT_EQ(form->Label28->text(), "1");
  EXPECT_EQ(form->Timer1->interval(), 1);
}

TEST_F(WindowActions, TheUpperArrowRaisesTheValueWhenClickedWithTheMouse) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  clickArrow(form->VScroll1, true);
  EXPECT_EQ(form->VScroll1->value(), 5);
  EXPECT_EQ(form->Label2->text(), "5");
  clickArrow(form->VScroll1, false);
  clickArrow(form->VScroll1, false);
  EXPECT_EQ(form->Label2->text(), "3");
  clickArrow(form->VScroll2, true);
  EXPECT_EQ(form->Label26->text(), "1100");
  EXPECT_FALSE(form->Timer1->isActive());  // only the timer delay touches the polls
}

TEST_F(WindowActions, StepSizeArrowsStopAtTheirBounds) {
  form->VScroll1->setValue(app::kStepMax);
  form->VScroll1->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(form->VScroll1->value(), 32676);
  EXPECT_EQ(form->Label2->text(), "32676");
  form->VScroll1->setValue(1);
  form->VScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(form->VScroll1->value(), 1);
  EXPECT_EQ(form->Label2->text(), "1");
}

TEST_F(WindowActions, MouseWarpBoxInvertsTheWarpTimerOnly) {
  form->Check2->click();
  EXPECT_TRUE(form->Timer4->isActive());
  EXPECT_FALSE(form->Timer1->isActive());
  form->Check2->click();
  EXPECT_FALSE(form->Timer4->isActive());
}

TEST_F(WindowActions, HelpButtonsShowTheirMessages) {
  form->Command3->click();
  form->Command4->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0],
            "After you start the test, move the joystick left and write the number you see in the left "
            "label up in the left text box. Do the same for right/up/down.");
  EXPECT_EQ(dialogs.messages[1], "Click the labels with the numbers to change value");
}

TEST_F(WindowActions, MinimizeMinimisesAndExitCloses) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->Command9->click();
  EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
  form->Command1->click();
  EXPECT_FALSE(form->isVisible());
}

TEST(WindowWithoutInjection, ActivatingTellsOnceThatInputCannotBeInjected) {
  FakeJoystick joystick;
  platform::NullInjector input("no XTEST here");
  ScriptedDialogs dialogs;
  MemorySettings settings;
  app::Form1 form({joystick, input, dialogs, settings});
  form.Form1_Load();
  form.Check5->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("no XTEST here"));
  form.Check5->click();
  form.Check5->click();
  form.Check2->click();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(form.Timer1->isActive());
}

// ---- Joystick test display ----

TEST_F(WindowActions, JoystickTestShowsTheSelectedControllerAndStopsOnTheSecondClick) {
  joystick.set(0, FakeJoystick::at(0, 65535, 1 | 2));
  form->Command2->click();
  EXPECT_EQ(form->Command2->text(), "Deactivate Joystick Test");
  EXPECT_TRUE(form->Timer3->isActive());
  EXPECT_EQ(form->Timer3->interval(), 5);
  QTest::qWait(30);
  EXPECT_EQ(form->Label9->text(), "0");
  EXPECT_EQ(form->Label10->text(), "65535");
  EXPECT_EQ(form->Label18->text(), "3");
  form->Command2->click();
  EXPECT_EQ(form->Command2->text(), "Activate Joystick Test");
  EXPECT_FALSE(form->Timer3->isActive());
  joystick.set(0, FakeJoystick::rest());
  QTest::qWait(20);
  EXPECT_EQ(form->Label9->text(), "0");  // the last values stay
}

TEST_F(WindowActions, JoystickTestFreezesAtTheLastGoodReadWhenTheControllerIsUnplugged) {
  joystick.set(0, FakeJoystick::at(100, 200, 8));
  form->Command2->click();
  QTest::qWait(20);
  EXPECT_EQ(form->Label18->text(), "8");
  joystick.unplug(0);
  const int reads = joystick.posReads;
  QTest::qWait(30);
  EXPECT_GT(joystick.posReads, reads);
  EXPECT_EQ(form->Label9->text(), "100");
  EXPECT_EQ(form->Label10->text(), "200");
  EXPECT_EQ(form->Label18->text(), "8");
}

TEST_F(WindowActions, JoystickTestShowsRestAndSignedValues) {
  joystick.set(0, {32767, 32767, 0, 0x80000000u});
  form->Command2->click();
  QTest::qWait(20);
  EXPECT_EQ(form->Label9->text(), "32767");
  EXPECT_EQ(form->Label10->text(), "32767");
  EXPECT_EQ(form->Label18->text(), "-2147483648");
}

TEST_F(WindowActions, ActivatingDuringTheTestKeepsItRunningWithItsButtonUnusable) {
  form->Command2->click();
  form->Check5->click();
  EXPECT_TRUE(form->Timer3->isActive());
  EXPECT_FALSE(form->Command2->isEnabled());
  form->Check5->click();
  EXPECT_TRUE(form->Command2->isEnabled());
}

}  // namespace
}  // namespace vornic::testing
