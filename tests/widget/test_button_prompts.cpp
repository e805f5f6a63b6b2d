// The five button-code labels: a click asks for a code until the answer is a
// number that no partner of the label's group holds, then shows it as typed.
#include <QtTest/QTest>

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using LabelOf = app::ClickLabel* app::MainWindow::*;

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
  void click(app::ClickLabel* label) {
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
  }
  std::vector<QString> captions() const {
    return {form->leftButtonCode->text(), form->middleButtonCode->text(), form->rightButtonCode->text(),
            form->increaseStepCode->text(), form->decreaseStepCode->text()};
  }
};

struct PromptCase {
  const char* what;
  LabelOf label;
  std::vector<QString> answers;
  std::vector<QString> messages;
  // The five captions afterwards: leftButtonCode, 15, 17, 21, 23.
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
  const QString expectedPrompt = target == form->increaseStepCode   ? kIncreasePrompt
                                 : target == form->decreaseStepCode ? kDecreasePrompt
                                                           : kMousePrompt;
  EXPECT_EQ(dialogs.prompts, std::vector<QString>(c.answers.size(), expectedPrompt));
}

using F = app::MainWindow;
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptCases,
    ::testing::Values(
        PromptCase{"every Cancel is a non-numeric answer", &F::leftButtonCode, {"", "", "", "3"},
                   {kOnlyNumbers, kOnlyNumbers, kOnlyNumbers}, {"3", "2", "4", "128", "64"}},
        PromptCase{"blanks alone are not numeric", &F::middleButtonCode, {"   ", "5"}, {kOnlyNumbers},
                   {"1", "5", "4", "128", "64"}},
        PromptCase{"a partner's code is refused", &F::leftButtonCode, {"2", "1"}, {kMouseConflict},
                   {"1", "2", "4", "128", "64"}},
        PromptCase{"both partners are tested", &F::middleButtonCode, {"4", "1", "8"}, {kMouseConflict, kMouseConflict},
                   {"1", "8", "4", "128", "64"}},
        PromptCase{"the label's own code is no conflict", &F::rightButtonCode, {"1", "2", "4"},
                   {kMouseConflict, kMouseConflict}, {"1", "2", "4", "128", "64"}},
        PromptCase{"the steps group is not compared with the mouse group", &F::increaseStepCode, {"4"}, {},
                   {"1", "2", "4", "4", "64"}},
        PromptCase{"nor the mouse group with the steps group", &F::leftButtonCode, {"64"}, {},
                   {"64", "2", "4", "128", "64"}},
        PromptCase{"decrease may not equal increase", &F::decreaseStepCode, {"128", "32"}, {kStepsConflict},
                   {"1", "2", "4", "128", "32"}},
        PromptCase{"increase may not equal decrease", &F::increaseStepCode, {"64", "128"}, {kStepsConflict},
                   {"1", "2", "4", "128", "64"}},
        PromptCase{"a fraction is kept as typed", &F::middleButtonCode, {"2.5"}, {}, {"1", "2.5", "4", "128", "64"}},
        PromptCase{"a minus sign is kept", &F::rightButtonCode, {"-3"}, {}, {"1", "2", "-3", "128", "64"}},
        PromptCase{"blanks around the digits are kept", &F::increaseStepCode, {" 7 "}, {}, {"1", "2", "4", " 7 ", "64"}},
        PromptCase{"an exponent is numeric", &F::decreaseStepCode, {"1e3"}, {}, {"1", "2", "4", "128", "1e3"}},
        PromptCase{"any size is accepted", &F::leftButtonCode, {"99999999999999"}, {},
                   {"99999999999999", "2", "4", "128", "64"}},
        PromptCase{"04 is not the text 4", &F::leftButtonCode, {"04"}, {}, {"04", "2", "4", "128", "64"}},
        PromptCase{"4 with a blank is not the text 4", &F::leftButtonCode, {"4 "}, {}, {"4 ", "2", "4", "128", "64"}},
        PromptCase{"the numeric test comes before the conflict test", &F::leftButtonCode, {"abc", "2", "9"},
                   {kOnlyNumbers, kMouseConflict}, {"9", "2", "4", "128", "64"}},
        PromptCase{"a number followed by letters is not numeric", &F::decreaseStepCode, {"5abc", "5"}, {kOnlyNumbers},
                   {"1", "2", "4", "128", "5"}}),
    NamedByWhat{});

TEST_F(ButtonPrompts, ThreeMouseLabelsShareOnePromptAndTheStepLabelsHaveTheirOwn) {
  for (const char* a : {"11", "12", "13", "14", "15"}) dialogs.answers.push_back(a);
  for (app::ClickLabel* l : {form->leftButtonCode, form->middleButtonCode, form->rightButtonCode,
                             form->increaseStepCode, form->decreaseStepCode}) {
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
  click(form->leftButtonCode);
  dialogs.answers = {"32"};
  click(form->increaseStepCode);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(captions(), (std::vector<QString>{"16", "2", "4", "32", "64"}));
}

TEST_F(ButtonPrompts, PartnersAreComparedByTheirCurrentCaptions) {
  // Captions from a load are not design-time values and need not be numbers.
  form->middleButtonCode->setText("7");
  form->rightButtonCode->setText("");
  dialogs.answers = {"7", "2"};
  click(form->leftButtonCode);
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kMouseConflict}));
  EXPECT_EQ(form->leftButtonCode->text(), "2");
  dialogs.answers = {"7", "2", "6"};
  click(form->rightButtonCode);
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kMouseConflict, kMouseConflict, kMouseConflict}));
  EXPECT_EQ(captions(), (std::vector<QString>{"2", "7", "6", "128", "64"}));
}

}  // namespace
}  // namespace vornic::testing
