// The button poll as transcripts: scripted controller reads and yields in, the
// recording injector's calls and the window's state out.
#include "support/form_fixture.h"
#include "support/case_names.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;
using platform::ReadStatus;

class ButtonPoll : public FormTest {
 protected:
  // The number of the latest yield, which is also how many there were; it stays 0 when a tick
  // never yields.
  int yields = 0;
  // Does nothing by default, so the yield callback can call it without a check.
  std::function<void(int)> script = [](int) {};

  void SetUp() override {
    joystick.plug(0, "Pad");
    load();
    form->controls().activateMouse->setChecked(true);
    // Reads the script member at each yield, so a test can still assign its script after SetUp has
    // run.
    onYield([this](int n) {
      yields = n;
      script(n);
    });
  }
  // Sets a state that lasts until the next change, for holds that a script ends. pressFor instead
  // queues a fixed series of reads.
  void press(std::uint32_t buttons) { joystick.set(0, FakeJoystick::rest(buttons)); }
  // Buttons held for the tick's read and `heldReads` reads of the wait, then released.
  void pressFor(std::uint32_t buttons, int heldReads) {
    joystick.set(0, FakeJoystick::rest(buttons));
    // Runs heldReads + 1 times, the extra one being the tick's own read. pressFor(1, 2) queues
    // three held reads and one released, four in all.
    for (int i = 0; i <= heldReads; ++i) joystick.script(0, {FakeJoystick::rest(buttons)});
    joystick.script(0, {FakeJoystick::rest(0)});
  }
  // Calls the timer's handler directly, so the tick with its release wait and closing yields is
  // over when this returns.
  void tick() { form->buttonPoll().onTimer(); }
};

struct CodeCase {
  const char* what;
  std::uint32_t buttons;
  const char* transcript;
};

class MouseButtonCodes : public ButtonPoll, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(MouseButtonCodes, PressAndHoldUntilReleased) {
  pressFor(GetParam().buttons, 2);
  tick();
  EXPECT_EQ(input.transcript(), GetParam().transcript);
  // An empty transcript marks a code that does nothing: one read and no wait. Otherwise there is
  // the tick's read plus three of the wait, two held and one released.
  EXPECT_EQ(joystick.readCalls, GetParam().transcript[0] ? 4 : 1);
  // One yield goes with each of the wait's three reads, and 1000 closing yields end a tick that
  // runs to its end, whether or not a button acted.
  EXPECT_EQ(yields, (GetParam().transcript[0] ? 3 : 0) + 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MouseButtonCodes,
    ::testing::Values(CodeCase{"left", 1, "leftdown leftup"}, CodeCase{"middle", 2, "middledown middleup"},
                      CodeCase{"right", 4, "rightdown rightup"},
                      CodeCase{"two buttons give the sum of their bits", 1 | 2, ""},
                      CodeCase{"an unassigned button", 16, ""}),
    NamedByWhat{});

TEST_F(ButtonPoll, TheFirstCaptionThatEqualsTheCodeActs) {
  form->controls().rightButtonCode->setText("1");
  // Three captions now equal 1. The left one is compared first, so neither a right click nor a
  // step from 4 to 5 may follow.
  form->controls().increaseStepCode->setText("1");
  pressFor(1, 0);
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 4);
}

TEST_F(ButtonPoll, CaptionsAreReadAsRoundedNumbers) {
  form->controls().leftButtonCode->setText(" 2.5 ");  // half to even: 2
  // Takes the middle caption off 2, so that only the rounded left caption can match the pressed
  // bits.
  form->controls().middleButtonCode->setText("7");
  pressFor(2, 0);
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
}

TEST_F(ButtonPoll, TheDirectionPollMovesThePointerWhileAButtonIsHeld) {
  form->controls().leftThreshold->setText("0");
  form->controls().oneClick->setChecked(false);
  joystick.set(0, FakeJoystick::at(0, 32767, 1));
  // The direction poll runs from inside the button poll's wait, the way its timer would fire
  // during a hold. The button is let go on the second yield, after the second move, so both moves
  // fall within the hold.
  script = [this](int n) {
    form->directionPoll().onTimer();
    if (n == 2) joystick.set(0, FakeJoystick::at(0, 32767, 0));
  };
  tick();
  // Only the first 35 characters are compared, up to the "left" of "leftup": the stick stays
  // deflected and the script goes on moving the pointer during the closing yields.
  EXPECT_EQ(input.transcript().substr(0, 35), "leftdown move(-4,0) move(-4,0) left");
}

TEST_F(ButtonPoll, TheButtonIsReleasedWhenTheWindowClosesDuringTheHold) {
  press(1);
  script = [this](int n) {
    if (n == 4) form->close();
  };
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_EQ(yields, 4);  // no closing yields once the window is closing
}

TEST_F(ButtonPoll, TheButtonIsReleasedWhenTheControllerIsUnpluggedDuringTheHold) {
  press(4);
  // The tick's read and one read of the wait find the button held; the next one fails. The failure
  // must release the button and also stop the poll.
  joystick.script(0, {FakeJoystick::rest(4), FakeJoystick::rest(4), ReadStatus::Unplugged});
  tick();
  EXPECT_EQ(input.transcript(), "rightdown rightup");
  EXPECT_FALSE(form->buttonPoll().running());
}

// The key-list entry shares the button's code: after the unplug neither the
// button nor the entry may act again, however many ticks follow.
TEST_F(ButtonPoll, AfterAnUnplugDuringTheHoldLaterTicksDoNothing) {
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("k", 1);
  press(1);
  // The first tick reads the button, yields, reads it held, yields again and is unplugged there,
  // and its third read fails. That gives the three reads and two yields counted below.
  script = [this](int n) {
    if (n == 2) joystick.unplug(0);
  };
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_EQ(joystick.readCalls, 3 + 3);  // the tick and its wait, then one failed read a tick
  EXPECT_EQ(yields, 2);                 // and no closing yields after the unplug
}

TEST_F(ButtonPoll, WithoutAControllerAnEntryWithCodeZeroIsNeverTyped) {
  joystick.failAll(platform::ReadStatus::NoService);
  form->controls().activateKeyboard->setChecked(true);
  form->controls().oneClick->setChecked(false);
  // Code 0 is what a controller at rest would read, so the entry would match if a failed read were
  // taken for "no buttons".
  form->keyList().append("z", 0);
  tick();
  tick();
  EXPECT_EQ(input.transcript(), "");
  EXPECT_EQ(yields, 0);  // nor are the closing yields made
}

TEST_F(ButtonPoll, ATickThatComesWhileOneIsRunningIsSkipped) {
  press(1);
  script = [this](int n) {
    // Ticks from inside the running one on every yield. If such a tick were not skipped, it would
    // find button 1 held and add a second "leftdown".
    tick();
    if (n == 3) press(0);
  };
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
}

TEST_F(ButtonPoll, StepButtonsChangeTheStepSizeAndItsLabelAtOnce) {
  form->controls().oneClick->setChecked(false);
  // Held across both ticks. Without "One click" there is no release wait, so each tick takes a
  // step: 4 to 5 to 6.
  press(128);
  tick();
  tick();
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 6);
  EXPECT_EQ(form->controls().stepSize->text(), "6");
  press(64);
  tick();
  EXPECT_EQ(form->controls().stepSize->text(), "5");
  EXPECT_EQ(input.transcript(), "");
}

TEST_F(ButtonPoll, WithOneClickAStepChangeWaitsForTheRelease) {
  // Four held reads and one released make the five reads below, with four yields in the wait. The
  // step goes from 4 to 5 once, however long the button is held.
  pressFor(128, 3);
  tick();
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 5);
  EXPECT_EQ(joystick.readCalls, 5);
  EXPECT_EQ(yields, 4 + 1000);
}

struct BoundCase {
  const char* what;
  std::uint32_t buttons;
  int value;
};

class StepBounds : public ButtonPoll, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(StepBounds, AtItsBoundTheTickEndsAtOnce) {
  form->controls().activateKeyboard->setChecked(true);
  // The entry has the same code as the step button, so it would be typed if the tick went on past
  // the bound.
  form->keyList().append("k", static_cast<std::int32_t>(GetParam().buttons));
  form->controls().stepSizeSpin->setValue(GetParam().value);
  press(GetParam().buttons);
  tick();
  EXPECT_EQ(form->controls().stepSizeSpin->value(), GetParam().value);
  EXPECT_EQ(input.transcript(), "");  // the key list is skipped
  EXPECT_EQ(yields, 0);               // and so are the closing yields
}

INSTANTIATE_TEST_SUITE_P(Bounds, StepBounds,
                         ::testing::Values(BoundCase{"increase at the top", 128, 32676},
                                           BoundCase{"decrease at the bottom", 64, 1}),
                         NamedByWhat{});

TEST_F(ButtonPoll, WithoutActivateMouseOnlyTheKeyListActs) {
  // Codes 1 and 128 would otherwise click and change the step; with the mouse off, both must reach
  // the key list and leave the step at 4.
  form->controls().activateMouse->setChecked(false);
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("a", 1);
  form->keyList().append("b", 128);
  pressFor(1, 0);
  tick();
  pressFor(128, 0);
  tick();
  EXPECT_EQ(input.transcript(), "key(a) key(b)");
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 4);
}

TEST_F(ButtonPoll, AnEntryWithTheLeftCodeIsHiddenByTheClickAndNoEntryWithCodeZeroFollowsIt) {
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("hidden", 1);
  // Once the click's wait is over the controller reads 0. A key list compared with that reading,
  // instead of being skipped, would type this entry.
  form->keyList().append("zero", 0);
  pressFor(1, 1);
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
}

// set changes one caption or adds entries on the loaded window, so a row names just the place
// where the 0 is put.
struct ZeroCase {
  const char* what;
  std::function<void(app::MainWindow&)> set;
};

class CodeZero : public ButtonPoll, public ::testing::WithParamInterface<ZeroCase> {};

// 0 is the code of no button at all: whatever is set to it stays still while
// the controller rests, tick after tick.
TEST_P(CodeZero, NeverActsWhileNoButtonIsPressed) {
  form->controls().oneClick->setChecked(false);
  form->controls().activateKeyboard->setChecked(true);
  GetParam().set(*form);
  // The controller is plugged in and its reads succeed with no bits set, so 0 is a real reading
  // here and not the result of a failure.
  press(0);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(input.transcript(), "");
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 4);
  // Rules out a tick that stayed still merely because it ended in a failure.
  EXPECT_TRUE(form->buttonPoll().lastFailure().isEmpty());
  EXPECT_EQ(yields, 3 * 1000);  // every tick ran to its end
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeZero,
    ::testing::Values(ZeroCase{"the left button code", [](app::MainWindow& f) { f.controls().leftButtonCode->setText("0"); }},
                      ZeroCase{"the middle button code", [](app::MainWindow& f) { f.controls().middleButtonCode->setText("0"); }},
                      ZeroCase{"the right button code", [](app::MainWindow& f) { f.controls().rightButtonCode->setText("0"); }},
                      ZeroCase{"the increase code", [](app::MainWindow& f) { f.controls().increaseStepCode->setText("0"); }},
                      ZeroCase{"the decrease code", [](app::MainWindow& f) { f.controls().decreaseStepCode->setText("0"); }},
                      ZeroCase{"a key-list entry", [](app::MainWindow& f) { f.keyList().append("z", 0); }},
                      ZeroCase{"a key-list entry after others",
                               [](app::MainWindow& f) {
                                 // An entry that does not match comes first, so the search has to
                                 // go on to the one with code 0.
                                 f.keyList().append("one", 1);
                                 f.keyList().append("echo pwned ", 0);
                               }}),
    NamedByWhat{});

TEST_F(ButtonPoll, AnEntryWithTheIncreaseCodeIsTypedInTheSameTick) {
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("up", 128);
  // Below its bound a step change lets the tick carry on to the key list, unlike a mouse click,
  // which hides entries with its code.
  pressFor(128, 0);
  tick();
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 5);
  EXPECT_EQ(input.transcript(), "key(up)");
}

TEST_F(ButtonPoll, OnlyTheFirstOfTwoEntriesWithTheSameCodeIsTyped) {
  form->controls().activateKeyboard->setChecked(true);
  // 9 is buttons 1 and 8 together. Codes are compared whole, not bit by bit, so the left button's
  // code 1 does not match and the key list gets its turn.
  form->keyList().append("first", 9);
  form->keyList().append("second", 9);
  pressFor(9, 0);
  tick();
  EXPECT_EQ(input.transcript(), "key(first)");
}

TEST_F(ButtonPoll, TheKeyListFindsAnEntryAtTheEndOfAFullList) {
  form->controls().activateKeyboard->setChecked(true);
  // Takes up all places but one, with codes from 1000 up so that none equals 7 and the search must
  // reach the final entry.
  for (int i = 0; i < persistence::KeyListModel::kMaxEntries - 1; ++i)
    form->keyList().append("e", i + 1000);
  form->keyList().append("last", 7);
  pressFor(7, 0);
  tick();
  EXPECT_EQ(input.transcript(), "key(last)");
}

// One row: the left button's caption, the text of an entry that carries the pressed code, and what
// the injector may record before the tick ends.
struct FailureCase {
  const char* what;
  const char* leftCaption;
  const char* keyText;
  std::uint32_t buttons;
  const char* transcript;
};

class FailingSteps : public ButtonPoll, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingSteps, EndTheTickWithoutAMessageBox) {
  form->controls().leftButtonCode->setText(GetParam().leftCaption);
  form->controls().activateKeyboard->setChecked(true);
  // The entry matches the pressed buttons, so an empty transcript shows that the bad caption ended
  // the tick before the key list. In the last row the caption is good and 5 equals no mouse code,
  // so the entry is reached and the injector rejects it.
  form->keyList().append(GetParam().keyText, static_cast<std::int32_t>(GetParam().buttons));
  pressFor(GetParam().buttons, 0);
  tick();
  EXPECT_EQ(input.transcript(), GetParam().transcript);
  EXPECT_FALSE(form->buttonPoll().lastFailure().isEmpty());
  EXPECT_EQ(yields, 0);  // no release wait and no closing yields
  EXPECT_TRUE(dialogs.messages.empty());
  // The 128 and 64 rows would have changed the step if the tick had gone on after the caption that
  // could not be converted.
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingSteps,
    ::testing::Values(FailureCase{"a caption that is no number", "abc", "k", 128, ""},
                      FailureCase{"an empty caption", "", "k", 2, ""},
                      FailureCase{"a caption beyond 32 bits", "4294967296", "k", 64, ""},
                      FailureCase{"an entry that cannot be typed", "1", "{NOPE}", 5, "rejected({NOPE})"}),
    NamedByWhat{});

TEST_F(ButtonPoll, ACaptionIsConvertedOnlyWhenItsTurnComes) {
  form->controls().middleButtonCode->setText("not a number");
  pressFor(1, 0);  // the left caption matches first
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  EXPECT_TRUE(form->buttonPoll().lastFailure().isEmpty());
}

TEST_F(ButtonPoll, HighButtonBitsCompareAsSigned32BitCodes) {
  // The bit pattern 0x80000000 read as a signed 32-bit number is -2147483648, so that is the
  // caption this button needs.
  form->controls().leftButtonCode->setText("-2147483648");
  pressFor(0x80000000u, 0);
  tick();
  EXPECT_EQ(input.transcript(), "leftdown leftup");
}

// The backend types after typeKeys returns: presses made meanwhile queue behind
// the string, each entry typed once per press ("One click"), in the order pressed.
TEST_F(ButtonPoll, PressesWhileAnEntryIsStillBeingTypedQueueOnceEachInOrder) {
  // Makes the recording injector keep strings as pending instead of finishing them, so the later
  // presses meet unfinished typing.
  input.queueTyping = true;
  form->controls().activateKeyboard->setChecked(true);
  form->keyList().append("long", 8);
  form->keyList().append("short", 16);
  for (const std::uint32_t code : {8u, 16u, 8u}) {
    // The button is held for four reads, and the entry must still be queued once for that press.
    pressFor(code, 3);
    tick();
  }
  EXPECT_EQ(input.transcript(), "key(long) key(short) key(long)");
  EXPECT_EQ(input.pending, (std::vector<std::string>{"long", "short", "long"}));
}

// Every way of stopping drops the keys still to be typed.
TEST_F(ButtonPoll, AStopDropsWhatIsStillToBeTyped) {
  struct Row {
    const char* what;
    std::function<void(app::MainWindow&)> stop;
  };
  const Row rows[] = {
      {"Activate Vornic! switched off", [](app::MainWindow& w) { w.controls().activateVornic->click(); }},
      {"Exit", [](app::MainWindow& w) { w.controls().exitButton->click(); }},
      {"the close box", [](app::MainWindow& w) { w.close(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Loads a window for each row, since the row before has switched off or closed its own. The
    // record is cleared afterwards so that only this row's calls are compared.
    load();
    input.clear();
    input.queueTyping = true;
    form->controls().activateKeyboard->setChecked(true);
    form->keyList().append("a long entry", 8);
    // Switches the program on. The first row's stop clicks the same control again to switch it
    // off.
    form->controls().activateVornic->click();
    pressFor(8, 1);
    tick();
    // Without a string still pending, the checks after the stop would prove nothing.
    ASSERT_TRUE(input.typing());
    row.stop(*form);
    EXPECT_FALSE(input.typing());
    EXPECT_EQ(input.transcript(), "key(a long entry) canceltyping");
  }
}

}  // namespace
}  // namespace vornic::testing
