// The activation box, the warp box, the spin scroll bars and their mirrors, the
// help buttons, Minimize and Exit, and the joystick test display.
#include <QApplication>
#include <QStyle>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>
#include <QStyleOptionSlider>
#include <QtTest/QTest>

#include "app/main_window.h"
#include "support/case_names.h"
#include "support/form_fixture.h"
#include "support/timer_ticks.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

// The pad is plugged in before load(), so the device list has an entry and no message about a
// missing controller is waiting in dialogs. Tests that count messages, or expect none, rely on
// that start.
class WindowActions : public FormTest {
 protected:
  void SetUp() override {
    joystick.plug(0, "Pad");
    load();
  }
  // Gives the two poll timers first, then the four threshold boxes, then the joystick test button.
  // Tests compare the whole vector with literals in this order, so a new entry or a changed order
  // means changing those literals too. While activated it reads true, true and then five times
  // false.
  std::vector<bool> pollAndBoxStates() {
    return {form->controls().buttonPollTimer->isActive(),    form->controls().directionPollTimer->isActive(),
            form->controls().leftThreshold->isEnabled(),     form->controls().rightThreshold->isEnabled(),
            form->controls().upThreshold->isEnabled(),       form->controls().downThreshold->isEnabled(),
            form->controls().joystickTestButton->isEnabled()};
  }
  // Clicks the upper or lower arrow of a scroll bar with the mouse.
  static void clickArrow(QScrollBar* bar, bool upper) {
    // The option is filled by hand because the style works out the arrows' places from it, not
    // from the bar. initFrom() copies the general widget state such as the rectangle and leaves
    // the slider's own fields at their defaults.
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
    // On a vertical bar SubLine is the arrow at the top and AddLine the one at the bottom. The
    // click goes to the middle of that rectangle as really laid out, so the form has to be shown
    // and exposed before this is called.
    const QRect r = bar->style()->subControlRect(
        QStyle::CC_ScrollBar, &opt, upper ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
  }
};

TEST_F(WindowActions, ActivationBoxInvertsBothPollsTheThresholdBoxesAndTheTestButton) {
  // The expected states are exact opposites: the thresholds and the test button can be used just
  // while both polls are stopped. One click must give the second vector, and the next click must
  // bring back the first.
  const std::vector<bool> off{false, false, true, true, true, true, true};
  const std::vector<bool> on{true, true, false, false, false, false, false};
  form->controls().activateVornic->click();
  EXPECT_TRUE(form->controls().activateVornic->isChecked());
  EXPECT_EQ(pollAndBoxStates(), on);
  form->controls().activateVornic->click();
  EXPECT_FALSE(form->controls().activateVornic->isChecked());
  EXPECT_EQ(pollAndBoxStates(), off);
  // Switching the polls on and off must not start the joystick test's timer as a side effect, nor
  // bring up a message when injection works and a pad is present.
  EXPECT_FALSE(form->controls().joystickTestTimer->isActive());
  EXPECT_TRUE(dialogs.messages.empty());
}

// A new delay re-times the polls' timers and leaves them running or stopped: the
// activation box alone switches them, so its tick always says whether they run.
struct DelayCase {
  // One way to change the delay, tried with the box ticked or not. The field delay is the value
  // expected at the end, in milliseconds, and it must show in the text as well as in both timers'
  // intervals.
  const char* what;
  bool activatedFirst;
  // The controls come in as an argument because the cases are built before any window exists. The
  // test hands over those of its own form.
  std::function<void(const app::WindowControls&)> changeDelay;
  int delay;
};

// WithParamInterface adds GetParam() to a fixture that is already a test class. TestWithParam
// would bring in a second Test base and make the class ambiguous.
class TimerDelay : public WindowActions, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(TimerDelay, RetimesBothPollsAndLeavesThemAsTheBoxSays) {
  const DelayCase& c = GetParam();
  const app::WindowControls& controls = form->controls();
  if (c.activatedFirst) controls.activateVornic->click();
  // Taken after the optional activation click, so the later comparison shows what the delay change
  // alone did to the timers and the boxes.
  const std::vector<bool> before = pollAndBoxStates();
  c.changeDelay(controls);
  EXPECT_EQ(controls.timerDelay->text(), QString::number(c.delay));
  EXPECT_EQ(controls.buttonPollTimer->interval(), c.delay);
  EXPECT_EQ(controls.directionPollTimer->interval(), c.delay);
  EXPECT_EQ(pollAndBoxStates(), before) << "the delay switched something";
  EXPECT_EQ(controls.activateVornic->isChecked(), c.activatedFirst);
  // The schedule's own switch is checked besides the timer's isActive(), since both have to agree
  // with the tick after the interval changes.
  EXPECT_EQ(form->buttonPollSchedule().switchedOn(), c.activatedFirst);
  EXPECT_EQ(form->directionPollSchedule().switchedOn(), c.activatedFirst);

  // The next click does what the box then says, at the new delay.
  controls.activateVornic->click();
  // The click turns the box round. A case that began activated must now have both polls stopped
  // and the five widgets usable, and one that began switched off must have the reverse.
  const bool on = !c.activatedFirst;
  EXPECT_EQ(controls.activateVornic->isChecked(), on);
  EXPECT_EQ(pollAndBoxStates(), (std::vector<bool>{on, on, !on, !on, !on, !on, !on}));
  EXPECT_EQ(controls.buttonPollTimer->interval(), c.delay);
}

// The "Sub" action raises the value on these bars, the opposite of a plain QAbstractSlider,
// because the upper arrow sends it. With steps of 50 from the starting delay of 1, one click gives
// 51 and three give 151. The count is captured by value, as the returned function outlives this
// call.
std::function<void(const app::WindowControls&)> upperArrow(int clicks) {
  return [clicks](const app::WindowControls& c) {
    for (int i = 0; i < clicks; ++i) c.timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepSub);
  };
}

INSTANTIATE_TEST_SUITE_P(
    OffAndOn, TimerDelay,
    ::testing::Values(
        DelayCase{"one click on the upper arrow while off", false, upperArrow(1), 51},
        DelayCase{"one click on the upper arrow while on", true, upperArrow(1), 51},
        DelayCase{"three clicks while off", false, upperArrow(3), 151},
        DelayCase{"the top while off", false, [](const app::WindowControls& c) { c.timerDelaySpin->setValue(1000); }, 1000},
        DelayCase{"up and back down to 1 while on", true,
                  [](const app::WindowControls& c) {
                    // The delay goes 1, 51, 1, so the interval ends where it began although it was
                    // set twice on the way. The running polls must come through both changes still
                    // running.
                    upperArrow(1)(c);
                    c.timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                  },
                  1}),
    NamedByWhat{});

// Whatever the user does in whatever order, each box's tick says what runs: the
// polls for "Activate Vornic!", the edge warp's timer for "Mouse warp".
TEST_F(WindowActions, EveryBoxSaysWhatRunsAfterEveryStep) {
  const app::WindowControls& c = form->controls();
  // The steps share one form and build on each other, so their order matters. The clicks toggle,
  // and the labels "ticked" and "cleared" are true only in this sequence. The test button is
  // clicked while activation is off, because click() does nothing on a disabled button. The delay
  // runs 1, 51, 101, 51, 1000, 1.
  const std::vector<std::pair<const char*, std::function<void()>>> steps{
      {"delay up", [&] { c.timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
      {"warp ticked", [&] { c.mouseWarp->click(); }},
      {"delay up again", [&] { c.timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
      {"activation ticked", [&] { c.activateVornic->click(); }},
      {"delay down", [&] { c.timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
      {"warp cleared", [&] { c.mouseWarp->click(); }},
      {"delay to the top", [&] { c.timerDelaySpin->setValue(1000); }},
      {"activation cleared", [&] { c.activateVornic->click(); }},
      {"delay to the bottom", [&] { c.timerDelaySpin->setValue(1); }},
      {"the test started", [&] { c.joystickTestButton->click(); }},
      {"activation ticked again", [&] { c.activateVornic->click(); }},
      {"warp ticked again", [&] { c.mouseWarp->click(); }},
  };
  // The expected values are read from the boxes after the step, not listed with it, so a step can
  // be added or moved without stating what should run afterwards.
  for (const auto& [what, step] : steps) {
    step();
    const bool on = c.activateVornic->isChecked();
    EXPECT_EQ(form->buttonPollSchedule().switchedOn(), on) << "after " << what;
    EXPECT_EQ(form->directionPollSchedule().switchedOn(), on) << "after " << what;
    EXPECT_EQ(c.buttonPollTimer->isActive(), on) << "after " << what;
    EXPECT_EQ(c.directionPollTimer->isActive(), on) << "after " << what;
    EXPECT_EQ(c.leftThreshold->isEnabled(), !on) << "after " << what;
    EXPECT_EQ(c.joystickTestButton->isEnabled(), !on) << "after " << what;
    // The poll interval follows the scroll bar at each step, while the edge warp timer stays at 50
    // whatever the delay is and whether or not the warp box is ticked.
    EXPECT_EQ(c.buttonPollTimer->interval(), c.timerDelaySpin->value()) << "after " << what;
    EXPECT_EQ(c.edgeWarpTimer->isActive(), c.mouseWarp->isChecked()) << "after " << what;
    EXPECT_EQ(c.edgeWarpTimer->interval(), 50) << "after " << what;
  }
}

TEST_F(WindowActions, TimerDelayArrowsStepByFiftyWithinOneAndAThousand) {
  // The starting value is stored first, so up[n] is the value after n clicks. From 1, nineteen
  // clicks give 1 + 19 * 50 = 951. The twentieth would give 1001 and is held at 1000, where the
  // remaining five leave it.
  std::vector<int> up{form->controls().timerDelaySpin->value()};
  for (int i = 0; i < 25; ++i) {
    form->controls().timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepSub);
    up.push_back(form->controls().timerDelaySpin->value());
  }
  EXPECT_EQ(up[1], 51);
  EXPECT_EQ(up[2], 101);
  EXPECT_EQ(up[19], 951);
  EXPECT_EQ(up[20], 1000);
  EXPECT_EQ(up.back(), 1000);
  EXPECT_EQ(form->controls().timerDelay->text(), "1000");
  // No starting value is stored here, so down[n] is the value after n + 1 clicks. From 1000 the
  // values fall on multiples of 50, not on the 1, 51, 101 of the way up: 1000 - 19 * 50 = 50, and
  // the next click would give 0 and is held at 1.
  std::vector<int> down;
  for (int i = 0; i < 25; ++i) {
    form->controls().timerDelaySpin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    down.push_back(form->controls().timerDelaySpin->value());
  }
  EXPECT_EQ(down[0], 950);
  EXPECT_EQ(down[18], 50);
  EXPECT_EQ(down[19], 1);
  EXPECT_EQ(down.back(), 1);
  EXPECT_EQ(form->controls().timerDelay->text(), "1");
  EXPECT_EQ(form->controls().buttonPollTimer->interval(), 1);
}

TEST_F(WindowActions, TheUpperArrowRaisesTheValueWhenClickedWithTheMouse) {
  // The arrows are hit by position, so the window needs its real layout on the screen before the
  // style is asked where they are.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  clickArrow(form->controls().stepSizeSpin, true);
  // The step size starts at 4, so one upper click gives 5 and the two lower clicks after it give
  // 3. The wait time below starts at 1000 and moves by 100.
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 5);
  EXPECT_EQ(form->controls().stepSize->text(), "5");
  clickArrow(form->controls().stepSizeSpin, false);
  clickArrow(form->controls().stepSizeSpin, false);
  EXPECT_EQ(form->controls().stepSize->text(), "3");
  clickArrow(form->controls().timeToWaitSpin, true);
  EXPECT_EQ(form->controls().timeToWait->text(), "1100");
  EXPECT_FALSE(form->controls().buttonPollTimer->isActive());  // only the timer delay touches the polls
}

TEST_F(WindowActions, StepSizeArrowsStopAtTheirBounds) {
  // The bar is put at its limit first, so a further step has nowhere to go. The expected limit is
  // written out as a number instead of repeating kStepMax, so changing the limit makes this test
  // fail.
  form->controls().stepSizeSpin->setValue(app::kStepMax);
  form->controls().stepSizeSpin->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 32676);
  EXPECT_EQ(form->controls().stepSize->text(), "32676");
  form->controls().stepSizeSpin->setValue(1);
  form->controls().stepSizeSpin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 1);
  EXPECT_EQ(form->controls().stepSize->text(), "1");
}

// The wheel and the keys move a spin bar the way its arrows do: up raises.
struct SpinInputCase {
  // The bar and its label are named by pointers to members, because the table is built before
  // there is a window. The test applies them to its own form's controls. The value goes to "from"
  // first, and "to" is expected in the bar and in the label after the input.
  const char* what;
  app::SpinScrollBar* app::WindowControls::*spin;
  QLabel* app::WindowControls::*mirror;
  int from;
  std::function<void(QWidget*)> input;
  int to;
};

// Sends one wheel event straight to the widget and returns once it has been handled. The angle is
// in eighths of a degree, so 120 is one notch of a common wheel and a positive angle turns
// upwards. The pixel delta is left empty, so the angle is all the widget has to go by.
void wheel(QWidget* w, int angle) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}
// Each angle is sent as an event of its own, so the widget itself has to add up parts of a notch:
// 60 and 60 must move it once, and a single 60 not yet.
std::function<void(QWidget*)> wheelNotches(std::vector<int> angles) {
  return [angles](QWidget* w) {
    for (int a : angles) wheel(w, a);
  };
}
std::function<void(QWidget*)> key(Qt::Key k) {
  return [k](QWidget* w) { QTest::keyClick(w, k); };
}

class SpinInput : public WindowActions, public ::testing::WithParamInterface<SpinInputCase> {};

TEST_P(SpinInput, MovesTheValueTheWayTheArrowsDo) {
  const SpinInputCase& c = GetParam();
  app::SpinScrollBar* spin = form->controls().*(c.spin);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The start value is set before the input, and the label must follow from there. In the case of
  // half a notch the value stays at 4, and the label must say 4 too.
  spin->setValue(c.from);
  spin->setFocus();
  c.input(spin);
  EXPECT_EQ(spin->value(), c.to);
  EXPECT_EQ((form->controls().*(c.mirror))->text(), QString::number(c.to));
}

using W = app::WindowControls;
// The steps are 1 for the step size, 50 for the delay and 100 for the wait. One notch is one step,
// where a plain Qt slider also takes the system's wheel scroll lines into account, so 101 goes to
// 151 or 51. The page keys move the step size by one as well. Home goes to the highest value and
// End to the lowest, the reverse of a plain QScrollBar.
INSTANTIATE_TEST_SUITE_P(
    WheelAndKeys, SpinInput,
    ::testing::Values(
        SpinInputCase{"steps wheel up", &W::stepSizeSpin, &W::stepSize, 4, wheelNotches({120}), 5},
        SpinInputCase{"steps two wheel ups", &W::stepSizeSpin, &W::stepSize, 4, wheelNotches({120, 120}), 6},
        SpinInputCase{"steps wheel down", &W::stepSizeSpin, &W::stepSize, 4, wheelNotches({-120}), 3},
        SpinInputCase{"steps two half notches make one", &W::stepSizeSpin, &W::stepSize, 4,
                      wheelNotches({60, 60}), 5},
        SpinInputCase{"steps half a notch does nothing yet", &W::stepSizeSpin, &W::stepSize, 4,
                      wheelNotches({60}), 4},
        SpinInputCase{"steps wheel up at the top stays", &W::stepSizeSpin, &W::stepSize, 32676,
                      wheelNotches({120}), 32676},
        SpinInputCase{"steps wheel down at the bottom stays", &W::stepSizeSpin, &W::stepSize, 1,
                      wheelNotches({-120}), 1},
        SpinInputCase{"steps Up key", &W::stepSizeSpin, &W::stepSize, 4, key(Qt::Key_Up), 5},
        SpinInputCase{"steps Down key", &W::stepSizeSpin, &W::stepSize, 4, key(Qt::Key_Down), 3},
        SpinInputCase{"steps PageUp", &W::stepSizeSpin, &W::stepSize, 4, key(Qt::Key_PageUp), 5},
        SpinInputCase{"steps PageDown", &W::stepSizeSpin, &W::stepSize, 4, key(Qt::Key_PageDown), 3},
        SpinInputCase{"steps Home is the top", &W::stepSizeSpin, &W::stepSize, 4, key(Qt::Key_Home), 32676},
        SpinInputCase{"steps End is the bottom", &W::stepSizeSpin, &W::stepSize, 4, key(Qt::Key_End), 1},
        SpinInputCase{"delay wheel up keeps the grid", &W::timerDelaySpin, &W::timerDelay, 101,
                      wheelNotches({120}), 151},
        SpinInputCase{"delay wheel down keeps the grid", &W::timerDelaySpin, &W::timerDelay, 101,
                      wheelNotches({-120}), 51},
        SpinInputCase{"delay Up key", &W::timerDelaySpin, &W::timerDelay, 101, key(Qt::Key_Up), 151},
        SpinInputCase{"delay Home", &W::timerDelaySpin, &W::timerDelay, 101, key(Qt::Key_Home), 1000},
        SpinInputCase{"delay End", &W::timerDelaySpin, &W::timerDelay, 101, key(Qt::Key_End), 1},
        SpinInputCase{"wait wheel up", &W::timeToWaitSpin, &W::timeToWait, 1000, wheelNotches({120}), 1100},
        SpinInputCase{"wait wheel down", &W::timeToWaitSpin, &W::timeToWait, 1000, wheelNotches({-120}), 900},
        SpinInputCase{"wait Down key", &W::timeToWaitSpin, &W::timeToWait, 1000, key(Qt::Key_Down), 900},
        SpinInputCase{"wait Home", &W::timeToWaitSpin, &W::timeToWait, 1000, key(Qt::Key_Home), 30000},
        SpinInputCase{"wait End", &W::timeToWaitSpin, &W::timeToWait, 1000, key(Qt::Key_End), 1}),
    NamedByWhat{});

// The edge warp runs without the polls: the box is ticked here while activation is off, and the
// button poll must stay stopped.
TEST_F(WindowActions, MouseWarpBoxInvertsTheWarpTimerOnly) {
  form->controls().mouseWarp->click();
  EXPECT_TRUE(form->controls().edgeWarpTimer->isActive());
  EXPECT_FALSE(form->controls().buttonPollTimer->isActive());
  form->controls().mouseWarp->click();
  EXPECT_FALSE(form->controls().edgeWarpTimer->isActive());
}

TEST_F(WindowActions, HelpButtonsShowTheirMessages) {
  form->controls().calibrationHelpButton->click();
  form->controls().buttonHelpButton->click();
  // The count is an ASSERT because the lines below index into the list, which would read past its
  // end if a message were missing.
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0],
            "After you start the test, move the joystick left and write the number you see in the left "
            "label up in the left text box. Do the same for right/up/down.");
  EXPECT_EQ(dialogs.messages[1], "Click the labels with the numbers to change value");
}

TEST_F(WindowActions, MinimizeMinimisesAndExitCloses) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->controls().minimizeButton->click();
  EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
  // Qt counts a minimised window as visible, so isVisible() turning false comes from the Exit
  // button and not from the minimising before it.
  form->controls().exitButton->click();
  EXPECT_FALSE(form->isVisible());
}

// Switching on tells once what the user must know about injection here: that
// none can be done, or, under XWayland, that the pointer on the screen stays put
// (XWayland's own moves) and what makes the virtual input device usable.
struct SwitchOnNoticeCase {
  // The injector is made by a function, so each case gets a fresh one of its own kind. The strings
  // in "told" are parts that must all occur in the one message, which may say more around them.
  const char* what;
  std::function<std::unique_ptr<platform::InputInjector>()> injector;
  std::vector<const char*> told;
};

// A plain TEST without the form fixture, because each case needs its window built on an injector
// of its own.
TEST(SwitchOnNotice, IsToldOnceAndLeavesThePollsRunning) {
  using Kind = platform::InputFailure::Kind;
  const SwitchOnNoticeCase cases[] = {
      {"no injection possible",
       [] { return std::make_unique<platform::NullInjector>(platform::InputFailure(Kind::NoXTestExtension, ":5")); },
       {"\":5\" does not offer the XTEST extension"}},
      {"only XWayland, the virtual device denied",
       [] {
         // This injector works and records its calls, but carries a notice. That differs from the
         // first case, where nothing can be injected at all. The notice is in place before the
         // window is given the injector.
         auto input = std::make_unique<platform::RecordingInjector>();
         input->notice = {platform::InputFailure(
             Kind::XwaylandSession, platform::UinputAccess{platform::UinputAccess::State::Denied, "Permission denied"})};
         return input;
       },
       {"the pointer you see on the screen will not move", "until Vornic can use the virtual input device",
        "install the udev rule 70-vornic-uinput.rules", "sudo udevadm trigger",
        "where there is no sudo: \"su -c 'udevadm control --reload && udevadm trigger",
        "Vornic uses the device from its next start."}},
  };
  for (const SwitchOnNoticeCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeJoystick joystick;
    joystick.plug(0, "Pad");  // so that the only notice is the one about injection
    const auto input = c.injector();
    ScriptedDialogs dialogs;
    MemorySettings settings;
    // The window is built on the four objects above and declared after them, so it is destroyed
    // first, while they still exist.
    app::MainWindow form({joystick, *input, dialogs, settings});
    form.onLoad();
    form.controls().activateVornic->click();
    // The count covers loading and the first activation together, so a message shown at load as
    // well would fail here.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    for (const char* told : c.told) {
      EXPECT_TRUE(dialogs.messages[0].contains(QString::fromUtf8(told)))
          << "missing \"" << told << "\" in: " << dialogs.messages[0].toStdString();
    }
    // These clicks switch the polls off and on again and then tick the warp box. None of them may
    // repeat the notice. Activation ends ticked, so the poll timer must be running, even in the
    // case where nothing can be injected.
    form.controls().activateVornic->click();
    form.controls().activateVornic->click();
    form.controls().mouseWarp->click();
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(form.controls().buttonPollTimer->isActive());
  }
}

// The notice is one clean paragraph whatever form the backend's reason takes: a
// sentence of its own, a fragment, or nothing. Which form is the failure's kind,
// whatever its details say.
struct NoticeCase {
  // The reason may hold several failures or none. The notice is compared as a whole, so a doubled
  // space, a missing full stop or a wrong join between two reasons fails the case.
  const char* what;
  platform::InputFacts reason;
  const char* notice;
};
using InputKind = platform::InputFailure::Kind;
using Failure = platform::InputFailure;

class InjectionNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(InjectionNotice, ReadsAsWholeSentences) {
  FakeJoystick joystick;
  platform::NullInjector input(GetParam().reason);
  ScriptedDialogs dialogs;
  MemorySettings settings;
  app::MainWindow form({joystick, input, dialogs, settings});
  form.onLoad();
  // Ticking the warp box is enough to have the notice told; activation is not needed for it.
  form.controls().mouseWarp->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], GetParam().notice);
}

// A reason that is a sentence stands as it is, and a fragment is put after "Vornic cannot move the
// pointer, press mouse buttons or type keys:". With two reasons the first sentence already names
// the loss, so the second follows without that lead-in. With no reason the lead-in ends in "on
// this display". The detail "pointer" shows that the form is not chosen by searching the text. All
// of them close with the sentence about the joystick test.
INSTANTIATE_TEST_SUITE_P(
    Reasons, InjectionNotice,
    ::testing::Values(
        NoticeCase{"a full sentence that names the loss itself", {Failure(InputKind::NoXDisplaySet)},
                   "No X display is set (DISPLAY is empty), so Vornic cannot move the pointer or "
                   "type keys. The joystick test still works."},
        NoticeCase{"a fragment", {Failure(InputKind::NoWayToInject, "wayland")},
                   "Vornic cannot move the pointer, press mouse buttons or type keys: this display "
                   "(wayland) offers no way to inject input; Vornic can do so in an X11 session, or "
                   "in a Wayland session through the virtual input device /dev/uinput. The joystick "
                   "test still works."},
        NoticeCase{"a sentence with the display it names", {Failure(InputKind::NoXTestExtension, ":5")},
                   "The X server on display \":5\" does not offer the XTEST extension, which Vornic "
                   "needs to move the pointer and type keys. The joystick test still works."},
        NoticeCase{"a fragment that begins with a name in capitals",
                   {Failure(InputKind::ForcedXTestWithoutDisplay)},
                   "Vornic cannot move the pointer, press mouse buttons or type keys: VORNIC_INPUT=xtest "
                   "asks for the X server, but DISPLAY is not set. The joystick test still works."},
        NoticeCase{"a fragment whose details speak of the pointer",
                   {Failure(InputKind::NotADesktop, "pointer")},
                   "Vornic cannot move the pointer, press mouse buttons or type keys: this display "
                   "(pointer) is not a desktop, so there is nothing to inject input into. The joystick "
                   "test still works."},
        NoticeCase{"a sentence followed by a fragment that says nothing of the pointer",
                   {Failure(InputKind::XDisplayUnreachable, ":7"), Failure(InputKind::ForcedValueUnknown, "evdev")},
                   "Vornic cannot connect to the X display \":7\", so it cannot move the pointer or "
                   "type keys. VORNIC_INPUT=evdev is not understood (it takes xtest or uinput); Vornic "
                   "chose by itself. The joystick test still works."},
        NoticeCase{"no reason at all", {},
                   "Vornic cannot move the pointer, press mouse buttons or type keys on this "
                   "display. The joystick test still works."}),
    NamedByWhat{});

// ---- Joystick test display ----

TEST_F(WindowActions, JoystickTestShowsTheSelectedControllerAndStopsOnTheSecondClick) {
  // The axes are set to the two ends of their range, 0 and 65535. The buttons are a bit mask shown
  // as one decimal number, so bits 1 and 2 together read 3.
  joystick.set(0, FakeJoystick::at(0, 65535, 1 | 2));
  form->controls().joystickTestButton->click();
  EXPECT_EQ(form->controls().joystickTestButton->text(), "Deactivate Joystick Test");
  EXPECT_TRUE(form->controls().joystickTestTimer->isActive());
  EXPECT_EQ(form->controls().joystickTestTimer->interval(), 5);
  // The readouts are filled by the timer and not by the click, so a tick has to pass before they
  // are read.
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 1));
  EXPECT_EQ(form->controls().joystickX->text(), "0");
  EXPECT_EQ(form->controls().joystickY->text(), "65535");
  EXPECT_EQ(form->controls().joystickButtons->text(), "3");
  form->controls().joystickTestButton->click();
  EXPECT_EQ(form->controls().joystickTestButton->text(), "Activate Joystick Test");
  EXPECT_FALSE(form->controls().joystickTestTimer->isActive());
  // The count is taken after the test was stopped. If it stays the same after the controller's
  // state changes and events are processed, nothing is reading the controller any more.
  const int reads = joystick.readCalls;
  joystick.set(0, FakeJoystick::rest());
  QCoreApplication::processEvents();
  EXPECT_EQ(joystick.readCalls, reads);
  EXPECT_EQ(form->controls().joystickX->text(), "0");  // the last values stay
}

// A reading that stays after its controller went away would look like a live one.
TEST_F(WindowActions, JoystickTestClearsItsReadoutsWhileTheControllerIsGoneAndShowsItAgainOnItsReturn) {
  joystick.set(0, FakeJoystick::at(100, 200, 8));
  form->controls().joystickTestButton->click();
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 1));
  EXPECT_EQ(form->controls().joystickButtons->text(), "8");
  joystick.unplug(0);
  // Counted after the unplugging, so a higher count later shows that the test goes on trying to
  // read the missing controller. That is how it can notice the return without another click.
  const int reads = joystick.readCalls;
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 2));
  EXPECT_GT(joystick.readCalls, reads);
  for (QLabel* readout : {form->controls().joystickX, form->controls().joystickY, form->controls().joystickButtons}) {
    EXPECT_EQ(readout->text(), "") << readout->objectName().toStdString();
  }
  EXPECT_EQ(form->controls().deviceList->itemText(0), "0 Pad") << "the entry keeps its designed text";
  // The controller comes back in the same slot, with the same name and readings. The test button
  // is not touched, so the values must reappear through the timer that kept running.
  joystick.plug(0, "Pad", FakeJoystick::at(100, 200, 8));
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 2));
  EXPECT_EQ(form->controls().joystickX->text(), "100");
  EXPECT_EQ(form->controls().joystickY->text(), "200");
  EXPECT_EQ(form->controls().joystickButtons->text(), "8");
}

TEST_F(WindowActions, JoystickTestShowsRestAndSignedValues) {
  // The mask has just its highest bit set. As an unsigned number it would be 2147483648, but the
  // label shows it as a signed 32-bit value, which makes it -2147483648. The axes at 32767 are
  // shown unchanged.
  joystick.set(0, {32767, 32767, 0, 0x80000000u});
  form->controls().joystickTestButton->click();
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 1));
  EXPECT_EQ(form->controls().joystickX->text(), "32767");
  EXPECT_EQ(form->controls().joystickY->text(), "32767");
  EXPECT_EQ(form->controls().joystickButtons->text(), "-2147483648");
}

TEST_F(WindowActions, ActivatingDuringTheTestKeepsItRunningWithItsButtonUnusable) {
  form->controls().joystickTestButton->click();
  // Activation disables the test button without stopping the test, so both can run at once. The
  // test cannot be stopped by its button until the second click on the box makes that button
  // usable again.
  form->controls().activateVornic->click();
  EXPECT_TRUE(form->controls().joystickTestTimer->isActive());
  EXPECT_FALSE(form->controls().joystickTestButton->isEnabled());
  form->controls().activateVornic->click();
  EXPECT_TRUE(form->controls().joystickTestButton->isEnabled());
}

}  // namespace
}  // namespace vornic::testing
