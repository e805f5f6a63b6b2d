// The five button-code labels: a click asks for a code until the answer is a
// number that no partner of the label's group holds, then shows it as typed.
#include <QtTest/QTest>

#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using LabelOf = app::ClickLabel* app::Form1::*;

// Written out here rather than taken from the program's constants, so that a
// typo there shows.
const QString kMousePrompt =
    "Please specify the joystick button number you want to use to emulate a left mouse click (Use the "
    "joystick test to check the numbers of the buttons):";
const QString kIncreasePrompt =
    "Please specify the joystick button number you want to use to increase the number of steps of the "
    "mouse:";
const QString kDecreasePrompt =
    "Please specify the joystick button number you want to use to decrease the number of steps of the "
    "mouse:";
const QString kOnlyNumbers = "Only numbers please.....";
const QString kMouseConflict =
    "Don't you agree with me that assigning the same joy button to two mouse buttons is a dumb thing "
    "to do?";
const QString kStepsConflict =
    "You can't assign the joy button to increase and decrease the amount of steps the mouse will do!";

class ButtonPrompts : public FormTest {
 protected:
  void SetUp() override {
    load();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void click(app::ClickLabel* label) { QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center()); }
  std::vector<QString> captions() const {
    return {form->Label13->text(), form->Label15->text(), form->Label17->text(), form->Label21->text(),
            form->Label23->text()};
  }
};

struct PromptCase {
  const char* what;
  LabelOf label;
  std::vector<QString> answers;
  std::vector<QString> messages;
  // The five captions afterwards: Label13, 15, 17, 21, 23.
  std::vector<QString> captions;
};

class PromptCases : public ButtonPrompts, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptCases, AsksUntilAValidAnswerAndShowsItAsTyped) {
  const PromptCase& c = GetParam();
  app::ClickLabel* target = (*form).*c.label;
  for (const QString& a : c.answers) dialogs.answers.push_back(a);
  click(target);
  EXPECT_EQ(dialogs.messages, c.messages);
  EXPECT_EQ(captions(), c.captions);
  EXPECT_TRUE(dialogs.answers.empty()) << "the prompt ended before the last answer";
  // One prompt per answer, always the label's own text.
  const QString expectedPrompt = target == form->Label21   ? kIncreasePrompt
                                 : target == form->Label23 ? kDecreasePrompt
                                                           : kMousePrompt;
  EXPECT_EQ(dialogs.prompts, std::vector<QString>(c.answers.size(), expectedPrompt));
}

using F = app::Form1;
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptCases,
    ::testing::Values(
        PromptCase{"every Cancel is a non-numeric answer", &F::Label13, {"", "", "", "3"},
                   {kOnlyNumbers, kOnlyNumbers, kOnlyNumbers}, {"3", "2", "4", "128", "64"}},
        PromptCase{"blanks alone are not numeric", &F::Label15, {"   ", "5"}, {kOnlyNumbers},
                   {"1", "5", "4", "128", "64"}},
        PromptCase{"a partner's code is refused", &F::Label13, {"2", "1"}, {kMouseConflict},
                   {"1", "2", "4", "128", "64"}},
        PromptCase{"both partners are tested", &F::Label15, {"4", "1", "8"}, {kMouseConflict, kMouseConflict},
                   {"1", "8", "4", "128", "64"}},
        PromptCase{"the label's own code is no conflict", &F::Label17, {"1", "2", "4"},
                   {kMouseConflict, kMouseConflict}, {"1", "2", "4", "128", "64"}},
        PromptCase{"the steps group is not compared with the mouse group", &F::Label21, {"4"}, {},
                   {"1", "2", "4", "4", "64"}},
        PromptCase{"nor the mouse group with the steps group", &F::Label13, {"64"}, {},
                   {"64", "2", "4", "128", "64"}},
        PromptCase{"decrease may not equal increase", &F::Label23, {"128", "32"}, {kStepsConflict},
                   {"1", "2", "4", "128", "32"}},
        PromptCase{"increase may not equal decrease", &F::Label21, {"64", "128"}, {kStepsConflict},
                   {"1", "2", "4", "128", "64"}},
        PromptCase{"a fraction is kept as typed", &F::Label15, {"2.5"}, {}, {"1", "2.5", "4", "128", "64"}},
        PromptCase{"a minus sign is kept", &F::Label17, {"-3"}, {}, {"1", "2", "-3", "128", "64"}},
        PromptCase{"blanks around the digits are kept", &F::Label21, {" 7 "}, {}, {"1", "2", "4", " 7 ", "64"}},
        PromptCase{"an exponent is numeric", &F::Label23, {"1e3"}, {}, {"1", "2", "4", "128", "1e3"}},
        PromptCase{"any size is accepted", &F::Label13, {"99999999999999"}, {},
                   {"99999999999999", "2", "4", "128", "64"}},
        PromptCase{"04 is not the text 4", &F::Label13, {"04"}, {}, {"04", "2", "4", "128", "64"}},
        PromptCase{"4 with a blank is not the text 4", &F::Label13, {"4 "}, {}, {"4 ", "2", "4", "128", "64"}},
        PromptCase{"the numeric test comes before the conflict test", &F::Label13, {"abc", "2", "9"},
                   {kOnlyNumbers, kMouseConflict}, {"9", "2", "4", "128", "64"}},
        PromptCase{"a number followed by letters is not numeric", &F::Label23, {"5abc", "5"}, {kOnlyNumbers},
                   {"1", "2", "4", "128", "5"}}),
    [](const ::testing::TestParamInfo<PromptCase>& p) { return "case" + std::to_string(p.index); });

TEST_F(ButtonPrompts, ThreeMouseLabelsShareOnePromptAndTheStepLabelsHaveTheirOwn) {
  for (const char* a : {"11", "12", "13", "14", "15"}) dialogs.answers.push_back(a);
  for (app::ClickLabel* l : {form->Label13, form->Label15, form->Label17, form->Label21, form->Label23}) {
    click(l);
  }
  EXPECT_EQ(dialogs.prompts,
            (std::vector<QString>{kMousePrompt, kMousePrompt, kMousePrompt, kIncreasePrompt, kDecreasePrompt}));
  EXPECT_EQ(captions(), (std::vector<QString>{"11", "12", "13", "14", "15"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ButtonPrompts, AJoyCodeOfTheKeyListIsNoConflict) {
  form->keyList().append("k", 16);
  form->keyList().append("j", 32);
  dialogs.answers = {"16"};
  click(form->Label13);
  dialogs.answers = {"32"};
  click(form->Label21);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(captions(), (std::vector<QString>{"16", "2", "4", "32", "64"}));
}

TEST_F(ButtonPrompts, PartnersAreComparedByTheirCurrentCaptions) {
  // Captions from a load are not design-time values and need not be numbers.
  form->Label15->setText("7");
  form->Label17->setText("");
  dialogs.answers = {"7", "2"};
  click(form->Label13);
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kMouseConflict}));
  EXPECT_EQ(form->Label13->text(), "2");
  dialogs.answers = {"7", "2", "6"};
  click(form->Label17);
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kMouseConflict, kMouseConflict, kMouseConflict}));
  EXPECT_EQ(captions(), (std::vector<QString>{"2", "7", "6", "128", "64"}));
}

}  // namespace
}  // namespace vornic::testing
