// The chord that steps aside: held for its time it switches Vornic off, with
// everything released first, and held again it switches Vornic back on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSpinBox>
#include <QtTest/QTest>

#include "app/controls.h"
#include "app/step_aside.h"
#include "app/step_aside_page.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

constexpr int kWaitMs = 3000;
constexpr std::uint32_t kChord = 0b0110;  // buttons 2 and 3

class StepAside : public FormTest {
 protected:
  std::vector<QString> notices;
  std::unique_ptr<app::StepAside> aside;

  void SetUp() override {
    joystick.plug(0, "Pad");
    load();
    app::StepAsidePage& page = form->stepAsidePage();
    page.chordCode()->setText(QString::number(kChord));
    page.holdMs()->setValue(page.holdMs()->minimum());
    aside = std::make_unique<app::StepAside>(*form, page, input,
                                             [this](const QString& summary, const QString&) { notices.push_back(summary); });
    page.enabled()->click();
  }
  void TearDown() override {
    aside.reset();
    joystick.set(0, platform::FakeJoystick::rest());
  }
  const app::WindowControls& c() const { return form->controls(); }
  bool pollsOn() { return form->buttonPollSchedule().switchedOn() && form->directionPollSchedule().switchedOn(); }
};

TEST_F(StepAside, HeldItReleasesEverythingAndSwitchesOffAndHeldAgainBackOn) {
  // A mouse-button code that is also one of the chord's: it acts until the hold time.
  c().leftButtonCode->setText(QString::number(kChord));
  c().activateMouse->click();
  c().activateVornic->click();
  ASSERT_TRUE(pollsOn());

  // The press waits for its release inside the poll's tick; the user lets go
  // once Vornic has stepped aside.
  onYield([&](int) {
    if (!c().activateVornic->isChecked()) joystick.set(0, platform::FakeJoystick::rest());
  });
  joystick.set(0, platform::FakeJoystick::rest(kChord));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c().activateVornic->isChecked(); }, kWaitMs)) << input.transcript();
  form->setYieldHook({});
  const std::string calls = input.transcript();
  const std::size_t pressed = calls.find("leftdown");
  const std::size_t released = calls.find("releaseall");
  EXPECT_NE(pressed, std::string::npos) << "the chord's button did not act as designed before the hold time: " << calls;
  EXPECT_NE(released, std::string::npos) << "switched off with the button held: " << calls;
  EXPECT_LT(pressed, released);
  EXPECT_FALSE(pollsOn());
  EXPECT_EQ(notices, std::vector<QString>{app::kSteppedAsideSummary});
  // The screen reader hears it too, wherever the focus is.
  const auto* spoken = form->findChild<QWidget*>("stepAsideNotice");
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->accessibleName(), app::kSteppedAsideSummary + ". " + app::kSteppedAsideBody);

  // A new hold acts only once its time is reached.
  joystick.set(0, platform::FakeJoystick::rest(kChord));
  aside->look();
  EXPECT_EQ(notices.size(), 1U);
  joystick.set(0, platform::FakeJoystick::rest());
  aside->look();
  joystick.set(0, platform::FakeJoystick::rest(kChord | 0b1));  // the chord, and another button with it
  ASSERT_TRUE(QTest::qWaitFor([&] { return c().activateVornic->isChecked(); }, kWaitMs));
  EXPECT_TRUE(pollsOn());
  EXPECT_EQ(notices, (std::vector<QString>{app::kSteppedAsideSummary, app::kBackSummary}));
  EXPECT_EQ(spoken->accessibleName(), app::kBackSummary + ". " + app::kBackBody);
}

TEST_F(StepAside, PartOfTheChordOrAShortHoldDoesNothing) {
  c().activateVornic->click();
  joystick.set(0, platform::FakeJoystick::rest(kChord & 0b0100));
  for (int i = 0; i < 3; ++i) aside->look();
  // Held shorter than the hold time: looks at once, well within it.
  form->stepAsidePage().holdMs()->setValue(form->stepAsidePage().holdMs()->maximum());
  joystick.set(0, platform::FakeJoystick::rest(kChord));
  for (int i = 0; i < 3; ++i) aside->look();
  EXPECT_TRUE(c().activateVornic->isChecked());
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace vornic::testing
