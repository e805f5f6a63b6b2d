// The five button-code labels: a click asks for a code until the answer is a
// number that no partner of the label's group holds, then shows it as typed;
// Cancel, Esc and the close box keep the old code.
#include <QtTest/QTest>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "app/dialogs.h"

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using LabelOf = app::ClickLabel* app::WindowControls::*;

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
// Expected whenever an answer does not read as a number as a whole: empty text, blanks alone,
// "abc" and "5abc" all lead here, and the prompt comes back afterwards.
const QString kOnlyNumbers = "Only numbers please.....";
const QString kMouseConflict =
    "Don't you agree with me that assigning the same joy button to two mouse buttons is a dumb thing "
    "to do?";
const QString kStepsConflict =
    "You can't assign the joy button to increase and decrease the amount of steps the mouse will do!";
// Unlike the three texts above, this one goes with an answer that is accepted: for "0" the table
// expects it once, no second prompt, and "0" as the new caption.
const QString kZeroIsNoButton =
    "A button code of 0 means no button: the controller reports 0 while nothing is pressed, so this "
    "code will never act.";
// Not the same as an empty string. An empty answer is refused and asked again, while this one ends
// the prompt and leaves the caption alone.
constexpr std::nullopt_t kCancel = std::nullopt;

// Loads and shows the form before each test. The inherited dialogs object hands out queued answers
// and records the prompts and messages, so a test queues its answers, clicks, and then reads what
// was recorded.
class ButtonPrompts : public FormTest {
 protected:
  void SetUp() override {
    load();
    form->show();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no click is sent to a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // The press and release are delivered before this returns, so the whole exchange of prompts is
  // over when the caller's next line checks the result.
  void click(app::ClickLabel* label) {
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
  }
  // The order left, middle, right, increase, decrease is fixed: every expected caption list in
  // these tests is written in it.
  std::vector<QString> captions() const {
    return {form->controls().leftButtonCode->text(), form->controls().middleButtonCode->text(), form->controls().rightButtonCode->text(),
            form->controls().increaseStepCode->text(), form->controls().decreaseStepCode->text()};
  }
};

struct PromptCase {
  const char* what;
  // A pointer to member, because the table is built before any form exists. The test body applies
  // it to the controls of its own form.
  LabelOf label;
  // Used from the front, one per prompt. The last entry has to be an acceptable number or kCancel,
  // since anything else would make the form ask once more than the case provides for.
  std::vector<std::optional<QString>> answers;  // kCancel: Cancel, Esc or the close box
  std::vector<QString> messages;
  // The five captions afterwards: leftButtonCode, 15, 17, 21, 23.
  std::vector<QString> captions;
};

// Takes only the parameter interface, because ButtonPrompts already brings the test base class;
// TestWithParam would add a second one.
class PromptCases : public ButtonPrompts, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptCases, AsksUntilAValidAnswerAndShowsItAsTyped) {
  const PromptCase& c = GetParam();
  app::ClickLabel* target = form->controls().*c.label;
  // The full script has to be queued before the click, since all the prompts run inside it.
  for (const std::optional<QString>& a : c.answers) dialogs.answers.push_back(a);
  click(target);
  EXPECT_EQ(dialogs.messages, c.messages);
  EXPECT_EQ(captions(), c.captions);
  // Catches a prompt that stops too early, for example by accepting a code that should be refused.
  // Asking too often shows in the prompt count below.
  EXPECT_TRUE(dialogs.answers.empty()) << "the prompt ended before the last answer";
  // One prompt per answer, always the label's own text.
  const QString expectedPrompt = target == form->controls().increaseStepCode   ? kIncreasePrompt
                                 : target == form->controls().decreaseStepCode ? kDecreasePrompt
                                                           : kMousePrompt;
  // Builds one copy of the text per answer: the case with answers "", "", "" and "3" expects four
  // equal prompts.
  EXPECT_EQ(dialogs.prompts, std::vector<QString>(c.answers.size(), expectedPrompt));
}

using F = app::WindowControls;
// Each case starts from the captions 1, 2, 4, 128, 64, so its last list differs from these at most
// in the clicked label. Zero is judged by value but a conflict by text: " 0.4 " counts as 0, while
// "04" is accepted on the left label although the right one shows "4".
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptCases,
    ::testing::Values(
        PromptCase{"an empty answer is not numeric", &F::leftButtonCode, {"", "", "", "3"},
                   {kOnlyNumbers, kOnlyNumbers, kOnlyNumbers}, {"3", "2", "4", "128", "64"}},
        PromptCase{"a cancelled box keeps the old code without a message", &F::leftButtonCode, {kCancel},
                   {}, {"1", "2", "4", "128", "64"}},
        PromptCase{"a cancel after a refused answer keeps the old code", &F::decreaseStepCode,
                   {"abc", "128", kCancel}, {kOnlyNumbers, kStepsConflict}, {"1", "2", "4", "128", "64"}},
        PromptCase{"a code of 0 is kept and said once to mean no button", &F::middleButtonCode, {"0"},
                   {kZeroIsNoButton}, {"1", "0", "4", "128", "64"}},
        PromptCase{"a code that rounds to 0 is no button either", &F::increaseStepCode, {" 0.4 "},
                   {kZeroIsNoButton}, {"1", "2", "4", " 0.4 ", "64"}},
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
  // Five different codes, none of them a starting caption, so no click can meet a conflict
  // whichever partners have already changed.
  for (const char* a : {"11", "12", "13", "14", "15"}) dialogs.answers.push_back(a);
  // Same order as captions() and as the expected prompts, so the first answer, "11", belongs to
  // the left label and the last, "15", to the decrease label.
  for (app::ClickLabel* l : {form->controls().leftButtonCode, form->controls().middleButtonCode, form->controls().rightButtonCode,
                             form->controls().increaseStepCode, form->controls().decreaseStepCode}) {
    click(l);
  }
  EXPECT_EQ(dialogs.prompts,
            (std::vector<QString>{kMousePrompt, kMousePrompt, kMousePrompt, kIncreasePrompt, kDecreasePrompt}));
  EXPECT_EQ(captions(), (std::vector<QString>{"11", "12", "13", "14", "15"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ButtonPrompts, AJoyCodeOfTheKeyListIsNoConflict) {
  // Both codes are put in the key list first and then given to a label from each group. Only the
  // labels of the same group count as partners.
  form->keyList().append("k", 16);
  form->keyList().append("j", 32);
  dialogs.answers = {"16"};
  click(form->controls().leftButtonCode);
  dialogs.answers = {"32"};
  click(form->controls().increaseStepCode);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(captions(), (std::vector<QString>{"16", "2", "4", "32", "64"}));
}

TEST_F(ButtonPrompts, PartnersAreComparedByTheirCurrentCaptions) {
  // Captions from a load are not design-time values and need not be numbers.
  form->controls().middleButtonCode->setText("7");
  // An empty partner caption must neither block an answer nor upset the comparison.
  form->controls().rightButtonCode->setText("");
  // "7" is refused because the middle label now shows it. "2" was the middle label's code until
  // the change above, so it is free and accepted.
  dialogs.answers = {"7", "2"};
  click(form->controls().leftButtonCode);
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kMouseConflict}));
  EXPECT_EQ(form->controls().leftButtonCode->text(), "2");
  dialogs.answers = {"7", "2", "6"};
  click(form->controls().rightButtonCode);
  // The record is not cleared between clicks: one refusal from the left label, then two from the
  // right one, for "7" of the middle label and for "2", which the left label has only just taken.
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kMouseConflict, kMouseConflict, kMouseConflict}));
  EXPECT_EQ(captions(), (std::vector<QString>{"2", "7", "6", "128", "64"}));
}

// The real input box: each way of leaving it without an answer ends the prompt
// with the old code, no message and no second box.
enum class LeaveBy { EscKey, CancelButton, CloseBox };

class RealPromptBox : public ::testing::TestWithParam<LeaveBy> {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  app::QtDialogs dialogs;
  MemorySettings settings;
};

TEST_P(RealPromptBox, LeavingWithoutAnAnswerKeepsTheCode) {
  app::MainWindow form(app::MainWindowServices{joystick, input, dialogs, settings});
  dialogs.setParent(&form);
  form.onLoad();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  // Every modal box that opens is recorded and left; a prompt that keeps coming
  // back is stopped after the third.
  std::vector<QString> boxes;
  QTimer watch;
  watch.setInterval(5);
  QWidget* handled = nullptr;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || !box->isVisible() || box == handled) return;
    handled = box;
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
      boxes.push_back("message: " + message->text());
      message->accept();
      return;
    }
    auto* prompt = qobject_cast<QInputDialog*>(box);
    ASSERT_NE(prompt, nullptr) << "an unexpected box";
    boxes.push_back("prompt");
    if (boxes.size() >= 3) form.requestStop();
    prompt->setTextValue("9");  // typed, then abandoned
    switch (GetParam()) {
      case LeaveBy::EscKey:
        QTest::keyClick(prompt, Qt::Key_Escape);
        break;
      case LeaveBy::CancelButton: {
        auto* buttons = prompt->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Cancel)->click();
        break;
      }
      case LeaveBy::CloseBox:
        prompt->close();
        break;
    }
  });
  watch.start();
  QTest::mouseClick(form.controls().leftButtonCode, Qt::LeftButton, {}, form.controls().leftButtonCode->rect().center());
  watch.stop();

  EXPECT_EQ(boxes, std::vector<QString>{"prompt"});
  EXPECT_EQ(form.controls().leftButtonCode->text(), "1");
}

INSTANTIATE_TEST_SUITE_P(Ways, RealPromptBox,
                         ::testing::Values(LeaveBy::EscKey, LeaveBy::CancelButton, LeaveBy::CloseBox),
                         [](const ::testing::TestParamInfo<LeaveBy>& p) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must differ within the suite.
                           switch (p.param) {
                             case LeaveBy::EscKey: return "esc_key";
                             case LeaveBy::CancelButton: return "cancel_button";
                             case LeaveBy::CloseBox: return "close_box";
                           }
                           return "unknown";
                         });

}  // namespace
}  // namespace vornic::testing
