// The pointer options in the real window: the page's controls as the polls read
// them, scripted controller reads in, the recording injector's calls out.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "app/accessibility.h"
#include "app/pointer_options_page.h"
#include "app/preferences_dialog.h"
#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;
constexpr std::uint32_t kCentre = platform::kAxisCentre;

class PointerOptions : public FormTest {
 protected:
  double clock = 100;  // seconds, as the polls are told

  void SetUp() override {
    joystick.plug(0, "Pad");
    load();
    form->controls().activateMouse->setChecked(true);
    form->controls().oneClick->setChecked(false);
    form->controls().rightThreshold->setText(QStringLiteral("49151"));
    form->directionPoll().setClock([this] { return clock; });
    form->buttonPoll().setClock([this] { return clock; });
  }
  app::PointerOptionsPage& page() { return form->pointerOptions(); }
  void set(const char* key, const char* text) { page().field(key)->setText(QString::fromLatin1(text)); }
  void tickButtons(std::uint32_t buttons) {
    joystick.set(0, FakeJoystick::rest(buttons));
    form->buttonPoll().onTimer();
  }
  void tickStick(std::uint32_t x, std::uint32_t buttons = 0) {
    joystick.set(0, FakeJoystick::at(x, kCentre, buttons));
    form->directionPoll().onTimer();
  }
};

TEST_F(PointerOptions, TheRampHeldASecondOnTheWindowsClockGoesTheCurvesDistance) {
  page().controls().ramp->setChecked(true);
  set("SlowSpeed", "100");
  set("TopSpeed", "1000");
  set("RampTime", "1000");
  set("Curve", "1");
  for (int ms = 0; ms <= 1000; ++ms, clock += 0.001) tickStick(49151);
  // 100 t + 900 t^2 / 2 at t = 1.
  EXPECT_EQ(input.pointer.x, 550);
  EXPECT_EQ(input.pointer.y, 0);
}

TEST_F(PointerOptions, ARefusedValueTurnsItsOptionOffAndTheDesignedStepsGoOn) {
  page().controls().ramp->setChecked(true);
  set("TopSpeed", "0");
  EXPECT_EQ(page().message()->text(),
            "\"Top speed (pixels a second)\" must be a number from 1 to 20,000; \"0\" is not.");
  EXPECT_EQ(page().field("TopSpeed")->accessibleDescription(), page().message()->text());
  tickStick(49151);
  tickStick(49151);
  EXPECT_EQ(input.transcript(), "move(4,0) move(4,0)");
  set("TopSpeed", "800");  // mended: the message goes, and the ramp acts
  EXPECT_EQ(page().message()->text().toStdString(), "");
  EXPECT_EQ(page().field("TopSpeed")->accessibleDescription(), "");
  input.clear();
  tickStick(49151);
  EXPECT_EQ(input.transcript(), "move(1,0)");
}

TEST_F(PointerOptions, AValueIsReadAnewWhenTheLocaleChanges) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  page().controls().ramp->setChecked(true);
  set("Curve", "1,5");
  tickStick(49151);  // no number from 0.2 to 5 here: the ramp is off, the designed step goes
  const std::string english = input.transcript();
  input.clear();
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  tickStick(49151);  // 1.5 here: the ramp's first pixel
  QLocale::setDefault(before);
  EXPECT_EQ(english, "move(4,0)");
  EXPECT_EQ(input.transcript(), "move(1,0)");
}

enum class ReleasePath { NextPress, Unplugged, VornicSwitchedOff, DragLockSwitchedOff };

struct ReleaseCase {
  const char* what;
  ReleasePath path;
};

class DragLockRelease : public PointerOptions, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(DragLockRelease, WhatDragLockHoldsIsLetGo) {
  const ReleasePath path = GetParam().path;
  if (path == ReleasePath::VornicSwitchedOff) form->controls().activateVornic->setChecked(true);
  page().controls().dragLock->setChecked(true);
  set("DragLockCode", "16");
  tickButtons(16);
  tickButtons(16);
  tickButtons(0);
  ASSERT_EQ(input.transcript(), "leftdown");
  ASSERT_TRUE(form->buttonPoll().dragLockHolding());
  switch (path) {
    case ReleasePath::NextPress:
      tickButtons(16);
      break;
    case ReleasePath::Unplugged:
      joystick.unplug(0);
      form->buttonPoll().onTimer();
      break;
    case ReleasePath::VornicSwitchedOff:
      form->controls().activateVornic->setChecked(false);
      break;
    case ReleasePath::DragLockSwitchedOff:
      page().controls().dragLock->setChecked(false);
      tickButtons(0);
      break;
  }
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_FALSE(form->buttonPoll().dragLockHolding());
}

INSTANTIATE_TEST_SUITE_P(Paths, DragLockRelease,
                         ::testing::Values(ReleaseCase{"by the next press", ReleasePath::NextPress},
                                           ReleaseCase{"when the controller is unplugged", ReleasePath::Unplugged},
                                           ReleaseCase{"when Vornic is switched off", ReleasePath::VornicSwitchedOff},
                                           ReleaseCase{"when drag lock is switched off",
                                                       ReleasePath::DragLockSwitchedOff}),
                         NamedByWhat{});

TEST_F(PointerOptions, TheDragLockCodeIsTheOptionsAloneNotAKeyListEntrys) {
  page().controls().dragLock->setChecked(true);
  set("DragLockCode", "1");  // the designed left button's code as well
  form->controls().leftButtonCode->setText(QStringLiteral("1"));
  tickButtons(1);
  EXPECT_EQ(input.transcript(), "leftdown");
}

TEST_F(PointerOptions, ScrollCodesTurnTheWheelInTheInjectorsOwnSteps) {
  page().controls().scroll->setChecked(true);
  set("ScrollUpCode", "1");
  set("ScrollDownCode", "2");
  set("ScrollSpeed", "10");
  tickButtons(2);
  // Two clicks' worth by the third tick, the first of them given at once.
  for (int i = 0; i < 2; ++i, clock += 0.1) tickButtons(2);
  tickButtons(2);
  input.stepsPerClick = 120;
  tickButtons(0);
  tickButtons(1);
  EXPECT_EQ(input.transcript(), "scroll(0,1) scroll(0,1) scroll(0,-120)");
}

TEST_F(PointerOptions, TheSecondStickScrollsOnlyWithItsSwitchAndNeedsNoScrollCodes) {
  form->controls().downThreshold->setText(QStringLiteral("49151"));
  set("ScrollSpeed", "10");
  const auto tickSecondStick = [this](std::uint32_t ry) {
    joystick.set(0, FakeJoystick::secondStickAt(kCentre, ry));
    form->directionPoll().onTimer();
  };
  tickSecondStick(65535);  // off: as designed, the second stick does nothing
  page().controls().scroll->setChecked(true);  // the codes' scrolling, with no codes: refused, and off
  tickSecondStick(65535);
  EXPECT_EQ(input.transcript(), "");
  page().controls().scrollStick->setChecked(true);
  // A click at once, counted in the 10 a second: the second once 0.2 s have given two.
  for (int i = 0; i < 6; ++i, clock += 0.05) tickSecondStick(65535);
  tickSecondStick(kCentre);
  tickSecondStick(kCentre);
  EXPECT_EQ(input.transcript(), "scroll(0,1) scroll(0,1)");
}

TEST_F(PointerOptions, ARepeatedPressWithinTheTimeIsIgnored) {
  page().controls().tremor->setChecked(true);
  set("RepeatIgnore", "200");
  form->controls().leftButtonCode->setText(QStringLiteral("1"));
  form->controls().oneClick->setChecked(false);
  // Each designed hold waits for the release, which the next read gives.
  const auto press = [this](double at) {
    clock = at;
    joystick.script(0, {FakeJoystick::rest(1), FakeJoystick::rest(0)});
    form->buttonPoll().onTimer();
    form->buttonPoll().onTimer();  // sees the release
  };
  press(100);
  press(100.1);  // 100 ms after the release: a tremor
  press(100.5);
  EXPECT_EQ(input.transcript(), "leftdown leftup leftdown leftup");
}

TEST_F(PointerOptions, ADwellClicksOnceIntoTheDesktopAfterItsTime) {
  form->directionPoll().setClock(emulation::steadySeconds);
  page().controls().dwell->setChecked(true);
  set("DwellTime", "200");
  set("DwellRadius", "3");
  tickStick(49151);  // 4 px: beyond the radius
  tickStick(kCentre);
  EXPECT_TRUE(form->directionPoll().dwellWaiting());
  EXPECT_EQ(page().controls().dwellStatus->text(), "A dwell click is waiting.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return input.transcript() == "move(4,0) leftdown leftup"; }, 5000))
      << input.transcript();
  EXPECT_FALSE(form->directionPoll().dwellWaiting());
  EXPECT_EQ(page().controls().dwellStatus->text(), "");
}

TEST_F(PointerOptions, ADoubleDwellClickClicksTwice) {
  form->directionPoll().setClock(emulation::steadySeconds);
  page().controls().dwell->setChecked(true);
  page().controls().dwellClick->setCurrentIndex(1);
  set("DwellTime", "200");
  set("DwellRadius", "3");
  tickStick(49151);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return input.transcript() == "move(4,0) leftdown leftup leftdown leftup"; }, 5000))
      << input.transcript();
}

TEST_F(PointerOptions, TheCancelButtonEndsAWaitingDwell) {
  page().controls().dwell->setChecked(true);
  set("DwellCancelCode", "8");
  set("DwellRadius", "3");
  tickStick(49151);
  ASSERT_TRUE(form->directionPoll().dwellWaiting());
  tickStick(kCentre, 8);
  EXPECT_FALSE(form->directionPoll().dwellWaiting());
  EXPECT_EQ(page().controls().dwellStatus->text(), "");
}

TEST_F(PointerOptions, TheScreenReaderHearsOnceOfEachDwellWaitAndOfItsCancel) {
  auto* notice = page().findChild<app::SpokenNotice*>("DwellNotice");
  ASSERT_NE(notice, nullptr);
  std::vector<std::string> heard;
  QObject::connect(notice, &app::SpokenNotice::said, notice,
                   [&heard](const QString& text) { heard.push_back(text.toStdString()); });
  page().controls().dwell->setChecked(true);
  set("DwellTime", "5000");  // the wait outlasts the test: only the cancel ends it
  set("DwellRadius", "3");
  set("DwellCancelCode", "8");
  for (int i = 0; i < 3; ++i) tickStick(kCentre);  // at rest: nothing to tell
  EXPECT_TRUE(heard.empty());
  for (int i = 0; i < 3; ++i) tickStick(49151);  // one wait, pushed back by each move
  tickStick(kCentre);
  EXPECT_EQ(heard, std::vector<std::string>{"A dwell click is waiting."});
  EXPECT_EQ(notice->accessibleName(), "A dwell click is waiting.");
  tickStick(kCentre, 8);
  tickStick(kCentre, 8);  // no wait left to cancel
  tickStick(49151);       // a new wait
  EXPECT_EQ(heard, (std::vector<std::string>{"A dwell click is waiting.", "The dwell click is cancelled.",
                                             "A dwell click is waiting."}));
  // Switched off, moves tell nothing.
  page().controls().dwell->setChecked(false);
  for (int i = 0; i < 3; ++i) tickStick(49151);
  EXPECT_EQ(heard.size(), 3U);
}

TEST_F(PointerOptions, SavedUnderASectionOfTheirOwnAndLoadedBackWhatIsGood) {
  page().controls().ramp->setChecked(true);
  set("TopSpeed", "1200");
  page().saveButton()->click();
  EXPECT_EQ(page().message()->text(), "Pointer options saved.");
  for (const auto& [where, value] : settings.values) EXPECT_EQ(where.first, "Pointer") << where.second.toStdString();
  EXPECT_EQ(settings.values.at({"Pointer", "TopSpeed"}), "1200");
  EXPECT_EQ(settings.values.at({"Pointer", "Ramp"}), "1");

  settings.values[{"Pointer", "DwellTime"}] = "7000";
  settings.values[{"Pointer", "Tremor"}] = "yes";
  settings.values[{"Pointer", "DwellClick"}] = "Middle";
  settings.values[{"Pointer", "TopSpeed"}] = "900";
  page().controls().ramp->setChecked(false);
  page().loadButton()->click();
  EXPECT_TRUE(page().controls().ramp->isChecked());
  EXPECT_EQ(page().field("TopSpeed")->text(), "900");
  EXPECT_EQ(page().field("DwellTime")->text(), "1000");  // refused: the control keeps its own
  EXPECT_EQ(page().message()->text().toStdString(),
            "Pointer options loaded, but these stored values were refused and not used: \"yes\" for \"Tremor "
            "filtering\" (it must be 1 or 0) \"Dwell time (ms)\" must be a number from 200 to 5,000; \"7000\" is "
            "not. \"Middle\" for \"Dwell click\" (it must be Left, Double or Right)");
}

TEST_F(PointerOptions, EveryControlOfThePageIsNamedForScreenReadersAndReachedByTab) {
  int controls = 0;
  for (QWidget* w : page().findChildren<QWidget*>()) {
    if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
        !qobject_cast<QPushButton*>(w))
      continue;
    ++controls;
    EXPECT_FALSE(w->objectName().isEmpty());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
  }
  // 8 switches, 19 values, the kind of dwell click, save and load.
  EXPECT_EQ(controls, 8 + 19 + 1 + 2);
}

TEST_F(PointerOptions, ThePreferencesShowThePageThePollsReadUnderPointer) {
  auto* tabs = form->preferences().findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  int pointerTab = -1;
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i) == QStringLiteral("Pointer")) pointerTab = i;
  }
  ASSERT_GE(pointerTab, 0);
  EXPECT_TRUE(tabs->widget(pointerTab)->isAncestorOf(&page()));
  // What is ticked there is what the next tick acts on.
  tabs->setCurrentIndex(pointerTab);
  page().controls().ramp->setChecked(true);
  set("SlowSpeed", "1000");
  set("TopSpeed", "1000");
  for (int ms = 0; ms < 100; ++ms, clock += 0.001) tickStick(49151);
  EXPECT_NEAR(input.pointer.x, 100, 1);
}

}  // namespace
}  // namespace vornic::testing
