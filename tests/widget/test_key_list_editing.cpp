// The key list's Add and Remove buttons and selecting an entry, with the joy code
// box beside the list.
#include <QtTest/QTest>
#include <cstdint>
#include <limits>
#include <optional>

#include "support/form_fixture.h"
#include "support/case_names.h"

namespace vornic::testing {
namespace {

using persistence::KeyEntry;
using Entries = std::vector<KeyEntry>;

// Drives the key list through the window's own controls and reads the outcome from the list, the
// joy code box and the scripted dialogs. A test queues the answer to a prompt before the click
// that opens it, and the dialogs keep the prompts and messages they were given. The KeyListEditing
// fixture holds the helpers for this, and the parameterized suites derive from it to run one body
// over a table of cases. The four texts here are compared whole, so a change of wording in the
// window fails these tests.
const QString kKeyPrompt = "Please enter character/key:";
const QString kKeyTaken = "You already configured that key!";
const QString kCodeTaken = "You already used that joy code!";
const QString kCodeZero =
    "Joy code 0 means that no button is pressed, so this key will never be typed. Remove it and add it "
    "again with the code of a button.";
// Both ends of the 32-bit range must be kept exactly, while 2147483648 and -2147483649, one step
// beyond them, are refused in OutOfRange.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

class KeyListEditing : public FormTest {
 protected:
  void SetUp() override { load(); }
  // Returns a copy, so a result kept across a click does not change with the list.
  Entries entries() const { return form->keyList().entries(); }
  // The answer is queued first because the click runs the whole prompt before it returns. nullopt
  // plays a Cancel, which differs from an empty text given with OK.
  void add(const std::optional<QString>& answer) {
    dialogs.answers.push_back(answer);
    form->controls().addKeyButton->click();
  }
  // Selecting writes the entry's code into the joy code box, so a text that a test sets there
  // beforehand is lost.
  void select(int row) { form->controls().keyListView->setCurrentIndex(form->keyList().index(row)); }
  // Gives -1 when nothing is selected, so one comparison covers both the row and its absence.
  int selectedRow() const {
    const QModelIndexList rows = form->controls().keyListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
  }
};

// One press of Add: the list and the box before it, the answer to the prompt, and what must
// follow. The messages are compared whole and in order, so an empty vector asserts that nothing is
// said.
struct AddCase {
  const char* what;
  Entries before;
  const char* joyCodeBox;
  std::optional<QString> answer;  // nullopt: Cancel
  std::vector<QString> messages;
  Entries after;
};

class AddCases : public KeyListEditing, public ::testing::WithParamInterface<AddCase> {};

// Add goes through the entries in list order and, within one entry, compares the key before the
// code; the first hit decides the message. With x on 5 and y on 7, the key y with code 5 stops at
// the first entry because of its code, although the second entry has the same key.
TEST_P(AddCases, TestsEachEntryForItsKeyThenItsCode) {
  const AddCase& c = GetParam();
  form->keyList().replaceAll(c.before);
  form->controls().joyCode->setText(c.joyCodeBox);
  add(c.answer);
  // The prompt comes up once in the refused cases as well, so the search for repeats runs after
  // the answer is known.
  EXPECT_EQ(dialogs.prompts, std::vector<QString>{kKeyPrompt});
  EXPECT_EQ(dialogs.messages, c.messages);
  EXPECT_EQ(entries(), c.after);
  // Adding leaves the box and the selection alone.
  EXPECT_EQ(form->controls().joyCode->text(), c.joyCodeBox);
  // Were the new entry selected, its code would be written over the box, for example 5 over 5.0.
  EXPECT_EQ(selectedRow(), -1);
}

// Keys and codes all differ, so a case can meet a repeated key and a repeated code on the same
// entry or on two different ones.
const Entries kXY = {{"x", 5}, {"y", 7}};

// The box is read as a number: blanks are dropped, letters after the digits are ignored, and an
// empty or non-numeric text counts as 0. The search for a repeated code uses the value before
// rounding, while the stored code is rounded with halves going to even. So 2.5 does not collide
// with a stored 2 and is then stored as 2 itself, while 0.4 is stored as 0 and brings the message
// about code 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, AddCases,
    ::testing::Values(
        AddCase{"empty list and box give code 0, which is never typed", {}, "", "a", {kCodeZero}, {{"a", 0}}},
        AddCase{"Cancel adds nothing", {}, "", std::nullopt, {}, {}},
        AddCase{"Cancel adds nothing to a list either", kXY, "9", std::nullopt, {}, kXY},
        AddCase{"an empty answer given with OK is an empty key text", {}, "", "", {kCodeZero}, {{"", 0}}},
        AddCase{"a code that rounds to 0 is never typed either", {}, "0.4", "z", {kCodeZero}, {{"z", 0}}},
        AddCase{"a second empty answer is a repeated key", {{"", 0}}, "", "", {kKeyTaken}, {{"", 0}}},
        AddCase{"case matters", {{"a", 0}}, "1", "A", {}, {{"a", 0}, {"A", 1}}},
        AddCase{"blanks matter", {{"a", 0}}, "1", " a", {}, {{"a", 0}, {" a", 1}}},
        AddCase{
            "the first entry's code decides before the second's key", kXY, "5", "y", {kCodeTaken}, kXY},
        AddCase{"a free code reaches the repeated key", kXY, "9", "y", {kKeyTaken}, kXY},
        AddCase{"an entry's key is tested before its code", kXY, "5", "x", {kKeyTaken}, kXY},
        AddCase{"a new key and a new code are appended last",
                kXY,
                "6",
                "z",
                {},
                {{"x", 5}, {"y", 7}, {"z", 6}}},
        AddCase{"5.0 is 5", kXY, "5.0", "z", {kCodeTaken}, kXY},
        AddCase{"5abc is 5", kXY, "5abc", "z", {kCodeTaken}, kXY},
        AddCase{"5.0 is stored as 5", {}, "5.0", "z", {}, {{"z", 5}}},
        AddCase{"5abc is stored as 5", {}, "5abc", "z", {}, {{"z", 5}}},
        AddCase{"2.5 is not 2 but is stored as 2", {{"x", 2}}, "2.5", "z", {}, {{"x", 2}, {"z", 2}}},
        AddCase{"halves go to the even neighbour", {}, "3.5", "z", {}, {{"z", 4}}},
        AddCase{"a negative half too", {}, "-2.5", "z", {}, {{"z", -2}}},
        AddCase{"blanks are skipped, also between digits", {}, " 1 2 ", "z", {}, {{"z", 12}}},
        AddCase{"a non-numeric box is code 0", {{"x", 0}}, "abc", "z", {kCodeTaken}, {{"x", 0}}},
        AddCase{"a key string that cannot be typed is added and said to be so",
                {},
                "3",
                "%",
                {"\"%\" was added, but Vornic cannot type it: it is not a valid key string: \"%\" at character 1 "
                 "has no key or group after it."},
                {{"%", 3}}},
        AddCase{"an unclosed brace on a code of 0 gets both messages",
                {},
                "0",
                "a{ENTER",
                {kCodeZero, "\"a{ENTER\" was added, but Vornic cannot type it: it is not a valid key string: "
                            "\"{\" at character 2 has no closing \"}\"."},
                {{"a{ENTER", 0}}},
        AddCase{"the 32-bit bounds are kept",
                {{"x", kMin32}},
                "2147483647",
                "z",
                {},
                {{"x", kMin32}, {"z", kMax32}}},
        AddCase{"a loaded list's repeats are no obstacle to a new entry",
                {{"x", 1}, {"x", 1}},
                "2",
                "y",
                {},
                {{"x", 1}, {"x", 1}, {"y", 2}}}),
    NamedByWhat{});

struct OutOfRangeCase {
  // The message quotes this text back as it was typed, so 1e12 is not expected as a written-out
  // number.
  const char* box;
  const char* says;  // which way the code misses the range
};

class OutOfRange : public KeyListEditing, public ::testing::WithParamInterface<OutOfRangeCase> {};

// The entry x stays alone in the list, so a refused code is neither cut to the nearest bound nor
// stored wrapped around. 1e999 lies beyond even the range of a double and must still be called too
// large, with the sign alone turning it into too small.
TEST_P(OutOfRange, AJoyCodeBeyond32BitsIsRefusedWithAMessage) {
  form->keyList().append("x", 1);
  form->controls().joyCode->setText(GetParam().box);
  add("z");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& m = dialogs.messages[0];
  EXPECT_TRUE(m.contains(QString("\"%1\" is %2:").arg(GetParam().box, GetParam().says)))
      << m.toStdString();
  EXPECT_EQ(entries(), (Entries{{"x", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Codes, OutOfRange,
                         ::testing::Values(OutOfRangeCase{"1e12", "too large"},
                                           OutOfRangeCase{"2147483648", "too large"},
                                           OutOfRangeCase{"1e999", "too large"},
                                           OutOfRangeCase{"-2147483649", "too small"},
                                           OutOfRangeCase{"-1e12", "too small"},
                                           OutOfRangeCase{"-1e999", "too small"}),
                         [](const ::testing::TestParamInfo<OutOfRangeCase>& p) {
                           // The prefix keeps 1e12 and -1e12 apart whatever caseName makes of the
                           // minus sign, since GoogleTest needs a distinct name for each case.
                           return (p.param.box[0] == '-' ? "minus_" : "") +
                                  vornic::testing::caseName(p.param.box);
                         });

// Tests both sides of the limit: with one place left Add works as usual, and with none left it
// refuses before the user has typed a key in vain.
TEST_F(KeyListEditing, AFullListRefusesAddBeforePrompting) {
  Entries many;
  // Leaves exactly one place free. With a limit of 32767 the codes run from 1 to 32766 and the
  // keys are plain numbers, so neither the key nor the code added below meets a repeat.
  for (int i = 0; i < persistence::KeyListModel::kMaxEntries - 1; ++i)
    many.push_back({QString::number(i), i + 1});
  form->keyList().replaceAll(many);
  form->controls().joyCode->setText("40000");  // a code no entry has
  add("last");  // the 32,767th entry still fits
  EXPECT_TRUE(dialogs.messages.empty());
  ASSERT_EQ(form->keyList().count(), persistence::KeyListModel::kMaxEntries);
  EXPECT_EQ(entries().back(), (KeyEntry{"last", 40000}));

  // Cleared so that the next check speaks of the second click alone. No answer is queued for that
  // click, as no prompt may ask for one.
  dialogs.prompts.clear();
  form->controls().addKeyButton->click();
  EXPECT_TRUE(dialogs.prompts.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("32767")) << dialogs.messages[0].toStdString();
  EXPECT_EQ(form->keyList().count(), persistence::KeyListModel::kMaxEntries);
}

class Selecting : public KeyListEditing,
                  public ::testing::WithParamInterface<std::pair<std::int32_t, const char*>> {};

TEST_P(Selecting, WritesTheEntrysJoyCodeAsPlainDecimal) {
  // The first entry's 99 is a decoy: it would appear in the box if the code were taken from the
  // wrong row.
  form->keyList().replaceAll({{"a", 99}, {"b", GetParam().first}});
  select(1);
  EXPECT_EQ(form->controls().joyCode->text(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Codes, Selecting,
                         ::testing::Values(std::pair{0, "0"}, std::pair{-3, "-3"},
                                           std::pair{kMax32, "2147483647"},
                                           std::pair{kMin32, "-2147483648"}),
                         [](const auto& p) {
                           return (p.param.first < 0 ? "minus_" : "") +
                                  vornic::testing::caseName(p.param.second);
                         });

// Selecting changes what the next Add works with. The box goes from 9, a free code, to 2, so the
// new key d is refused when the search reaches the entry b.
TEST_F(KeyListEditing, AfterSelectingANewKeyFindsItsCodeTaken) {
  form->keyList().replaceAll({{"a", 1}, {"b", 2}, {"c", 3}});
  form->controls().joyCode->setText("9");
  select(1);
  ASSERT_EQ(form->controls().joyCode->text(), "2");
  add("d");
  EXPECT_EQ(dialogs.messages, std::vector<QString>{kCodeTaken});
  EXPECT_EQ(form->keyList().count(), 3);
}

TEST_F(KeyListEditing, AClickOnAnEntrySelectsIt) {
  form->show();
  // The click below is a real mouse event aimed at a place on the screen, so the window has to be
  // shown before the row's rectangle is asked for.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->keyList().replaceAll({{"a", 1}, {"b", -20}, {"c", 3}});
  const QRect r = form->controls().keyListView->visualRect(form->keyList().index(1));
  // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not to
  // the view around it.
  QTest::mouseClick(form->controls().keyListView->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(selectedRow(), 1);
  EXPECT_EQ(form->controls().joyCode->text(), "-20");
}

// A second click on the same row changes no selection. If the box were written on selection
// changes alone, 77 would stay in it and the next Add would use that code.
TEST_F(KeyListEditing, AClickOnTheSelectedEntryWritesItsCodeAgain) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->keyList().replaceAll({{"a", 1}, {"b", -20}, {"c", 3}});
  const QRect r = form->controls().keyListView->visualRect(form->keyList().index(1));
  QTest::mouseClick(form->controls().keyListView->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_EQ(form->controls().joyCode->text(), "-20");
  // The user types a code for the next entry, then clicks the same entry again.
  form->controls().joyCode->setText("77");
  QTest::mouseClick(form->controls().keyListView->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(selectedRow(), 1);
  EXPECT_EQ(form->controls().joyCode->text(), "-20");

  // A click that removes the selection (Ctrl+click) leaves the box as it is.
  form->controls().joyCode->setText("78");
  // This click lands on the entry too, but it toggles the row off. The code may be written only
  // when the clicked entry is selected afterwards.
  QTest::mouseClick(form->controls().keyListView->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
  EXPECT_EQ(selectedRow(), -1);
  EXPECT_EQ(form->controls().joyCode->text(), "78");

  // After Remove nothing is selected, and the box keeps what it showed.
  QTest::mouseClick(form->controls().keyListView->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_EQ(form->controls().joyCode->text(), "-20");
  // If the view moved its selection to the following entry here, the box would show that entry's
  // 3.
  form->controls().removeKeyButton->click();
  EXPECT_EQ(selectedRow(), -1);
  EXPECT_EQ(form->controls().joyCode->text(), "-20");
}

TEST_F(KeyListEditing, RemoveWithNothingSelectedDoesNothing) {
  const Entries three = {{"a", 1}, {"b", 2}, {"c", 3}};
  form->keyList().replaceAll(three);
  // No number at all, so any code written into the box by Remove would show.
  form->controls().joyCode->setText("typed");
  form->controls().removeKeyButton->click();
  EXPECT_EQ(entries(), three);
  EXPECT_EQ(form->controls().joyCode->text(), "typed");
  EXPECT_TRUE(dialogs.messages.empty());
}

struct RemoveCase {
  int row;
  Entries after;
};

class Removing : public KeyListEditing, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(Removing, TakesOutTheSelectedEntryAndLeavesTheBox) {
  form->keyList().replaceAll({{"a", 1}, {"b", 2}, {"c", 3}});
  select(GetParam().row);
  // Read after select has put the entry's code in the box; that text has to outlive the entry it
  // came from.
  const QString shown = form->controls().joyCode->text();
  form->controls().removeKeyButton->click();
  EXPECT_EQ(entries(), GetParam().after);
  EXPECT_EQ(form->controls().joyCode->text(), shown);
  EXPECT_TRUE(dialogs.messages.empty());
  // Nothing is left selected, so a second press cannot take an entry the user
  // never picked.
  EXPECT_EQ(selectedRow(), -1);
  form->controls().removeKeyButton->click();
  EXPECT_EQ(entries(), GetParam().after);
}

// Takes the first, a middle and the last row, because the neighbour that a view can move to when
// its current row goes lies below the first but above the last.
INSTANTIATE_TEST_SUITE_P(Rows, Removing,
                         ::testing::Values(RemoveCase{0, {{"b", 2}, {"c", 3}}},
                                           RemoveCase{1, {{"a", 1}, {"c", 3}}},
                                           RemoveCase{2, {{"a", 1}, {"b", 2}}}),
                         [](const auto& p) { return "row_" + std::to_string(p.param.row); });

TEST_F(KeyListEditing, AddedKeysCanBeSelectedAndRemovedInTurn) {
  form->controls().joyCode->setText("1");
  add("a");
  form->controls().joyCode->setText("2");
  add("b");
  // The box holds 2 from the previous Add. Selecting the first row brings back 1, and the last Add
  // of this test relies on it without setting the box again.
  select(0);
  EXPECT_EQ(form->controls().joyCode->text(), "1");
  form->controls().removeKeyButton->click();
  EXPECT_EQ(entries(), (Entries{{"b", 2}}));
  // The removed entry's key and code are free again.
  add("a");
  EXPECT_TRUE(dialogs.messages.empty());
  // The key a returns at the end of the list, not at the row it had before.
  EXPECT_EQ(entries(), (Entries{{"b", 2}, {"a", 1}}));
}

}  // namespace
}  // namespace vornic::testing
