// The direction poll as transcripts: scripted controller reads in, the recording
// injector's calls out.
#include <QLocale>

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;
using platform::ControllerReading;

// The thresholds are the raw texts of the edit fields, so a case can hold blanks, nothing or no
// number at all. ticks counts direct onTimer() calls, while expectedReads also includes the reads
// made during a wait.
struct DirectionCase {
  const char* what;
  const char* left;
  const char* right;
  const char* up;
  const char* down;
  bool mouse, keys, oneClick;
  std::vector<FakeJoystick::Step> reads;  // the tick's read, then the wait's reads
  int ticks;
  const char* transcript;
  int expectedReads;
};

class DirectionPollCases : public FormTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DirectionPollCases, Transcript) {
  const DirectionCase& c = GetParam();
  joystick.plug(0, "Pad");
  load();
  form->controls().leftThreshold->setText(c.left);
  form->controls().rightThreshold->setText(c.right);
  form->controls().upThreshold->setText(c.up);
  form->controls().downThreshold->setText(c.down);
  form->controls().activateMouse->setChecked(c.mouse);
  form->controls().assignToKeyboard->setChecked(c.keys);
  form->controls().oneClick->setChecked(c.oneClick);
  for (const auto& step : c.reads) joystick.script(0, {step});
  for (int i = 0; i < c.ticks; ++i) form->directionPoll().onTimer();
  EXPECT_EQ(input.transcript(), c.transcript);
  // The transcript cannot always tell a wait from none: with neither box ticked it is empty, and
  // only the 3 reads show that the poll waited for the centre.
  EXPECT_EQ(joystick.readCalls, c.expectedReads);
}

// The centre is 32767 on both axes; x 0 is full left and y 65535 is full down.
const ControllerReading kRest = FakeJoystick::rest();
const ControllerReading kDown = FakeJoystick::at(32767, 65535);
const ControllerReading kLeft = FakeJoystick::at(0, 32767);
const ControllerReading kDownLeft = FakeJoystick::at(0, 65535);
const FakeJoystick::Step kUnplugged = platform::ReadStatus::Unplugged;
const FakeJoystick::Step kNoController = platform::ReadStatus::BadId;

// A wait ends at the centre or at a failed read. For one click per deflection, tick 1 acts and
// takes three reads, tick 2 finds the centre with one, and tick 3 acts and takes two: 6 reads, two
// moves. In the case unplugged while held, tick 1 takes three reads, the last one failing, and
// ticks 2 and 3 fail on one each: 5 reads, with two scripted steps left over. With the centre
// itself as threshold the tick's own reading already ends the wait, so three ticks take 3 reads.
INSTANTIATE_TEST_SUITE_P(
    Ticks, DirectionPollCases,
    ::testing::Values(
        DirectionCase{"down moves by the step, then waits for the centre", "0", "65535", "0", "65535",
                      true, false, true, {kDown, kDown, kDown, kRest}, 1, "move(0,4)", 4},
        DirectionCase{"keys only", "0", "65535", "0", "65535", false, true, true, {kLeft, kRest}, 1,
                      "key({LEFT})", 2},
        DirectionCase{"mouse and keys, in the order move then key", "0", "65535", "0", "65535", true,
                      true, true, {kDown, kRest}, 1, "move(0,4) key({DOWN})", 2},
        DirectionCase{"equal y thresholds act down then up", "", "", "65535", "65535", true, true, true,
                      {kDown, kRest}, 1, "move(0,4) key({DOWN}) move(0,-4) key({UP})", 2},
        DirectionCase{"x and y at once: vertical first, one wait", "0", "65535", "0", "65535", true, true,
                      true, {kDownLeft, kRest}, 1, "move(0,4) key({DOWN}) move(-4,0) key({LEFT})", 2},
        DirectionCase{"without one click every tick acts and none waits", "0", "", "", "", true, false,
                      false, {kLeft, kLeft, kLeft}, 3, "move(-4,0) move(-4,0) move(-4,0)", 3},
        DirectionCase{"one click acts once per deflection", "0", "", "", "", true, false, true,
                      {kLeft, kLeft, kRest, kRest, kLeft, kRest}, 3, "move(-4,0) move(-4,0)", 6},
        DirectionCase{"neither box ticked still waits for the centre", "0", "", "", "", false, false,
                      true, {kLeft, kLeft, kRest}, 1, "", 3},
        DirectionCase{"empty thresholds never act", "", "", "", "", true, true, true, {kDownLeft}, 1, "", 1},
        DirectionCase{"a text that is no number matches nothing", "abc", "-", " ", "1e999", true, true,
                      true, {kLeft}, 2, "", 2},
        DirectionCase{"one unit off is no match", "1", "65534", "", "", true, false, false, {kLeft}, 1,
                      "", 1},
        DirectionCase{"centre threshold with blanks acts on every tick at rest", " 32767 ", "", "", "",
                      true, false, true, {kRest}, 3, "move(-4,0) move(-4,0) move(-4,0)", 3},
        DirectionCase{"a failed read does nothing", "0", "", "", "", true, false, false,
                      {kLeft, kUnplugged, kUnplugged}, 3, "move(-4,0)", 3},
        DirectionCase{"unplugged while held under one click: one move, and none after it", "0", "", "",
                      "", true, true, true, {kLeft, kLeft, kUnplugged, kUnplugged, kUnplugged, kUnplugged, kUnplugged}, 3,
                      "move(-4,0) key({LEFT})", 5},
        DirectionCase{"no controller: a zero threshold never matches the empty snapshot", "0", "", "0",
                      "", true, true, false, {kNoController, kNoController}, 2, "", 2}),
    NamedByWhat{});

// One click stays as load() leaves it, and the tests of the wait below rely on it being on; tests
// that need a tick to return at once untick it.
class DirectionPoll : public FormTest {
 protected:
  void SetUp() override {
    joystick.plug(0, "Pad");
    load();
    form->controls().activateMouse->setChecked(true);
  }
};

TEST_F(DirectionPoll, ReadsTheStepSizeFromItsLabelAtEveryMove) {
  form->controls().oneClick->setChecked(false);
  form->controls().rightThreshold->setText("65535");
  joystick.set(0, FakeJoystick::at(65535, 32767));
  form->directionPoll().onTimer();
  form->controls().stepSizeSpin->setValue(10);  // as the button poll does between two ticks
  form->directionPoll().onTimer();
  form->controls().stepSize->setText("x");  // a step that is no number skips the move, not the key
  form->controls().assignToKeyboard->setChecked(true);
  form->directionPoll().onTimer();
  EXPECT_EQ(input.transcript(), "move(4,0) move(10,0) key({RIGHT})");
}

TEST_F(DirectionPoll, ThresholdsAreReadUnderTheUsersLocale) {
  const QLocale before;
  // setDefault() reaches only QLocale objects constructed afterwards, so the poll has to take its
  // locale after this line. "32767,0" then equals the centre and gives the first tick's left move;
  // "1.000" equals x 1000 and gives the second tick's right move.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  form->controls().oneClick->setChecked(false);
  form->controls().leftThreshold->setText("32767,0");
  form->controls().rightThreshold->setText("1.000");  // German grouping: one thousand
  joystick.set(0, FakeJoystick::at(32767, 32767));
  form->directionPoll().onTimer();
  joystick.set(0, FakeJoystick::at(1000, 32767));
  form->directionPoll().onTimer();
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  QLocale::setDefault(before);
  EXPECT_EQ(input.transcript(), "move(-4,0) move(4,0)");
}

TEST_F(DirectionPoll, ATickThatComesDuringTheWaitIsSkippedSoOneClickHolds) {
  form->controls().leftThreshold->setText("0");
  joystick.set(0, FakeJoystick::at(0, 32767));
  onYield([this](int n) {
    // This runs before the stick is centred, so even at yield 3 the nested tick meets a deflected
    // stick; if it were not skipped, it would add a move.
    if (n <= 3) form->directionPoll().onTimer();  // the timer firing again
    if (n == 3) joystick.set(0, FakeJoystick::rest());
  });
  form->directionPoll().onTimer();
  EXPECT_EQ(input.transcript(), "move(-4,0)");
  EXPECT_FALSE(form->directionPoll().running());
}

TEST_F(DirectionPoll, ClosingTheWindowEndsAWaitForTheCentre) {
  form->controls().leftThreshold->setText("0");
  joystick.set(0, FakeJoystick::at(0, 32767));  // the stick stays deflected
  onYield([this](int n) {
    // The stick never returns to the centre here, so the close has to end the wait; otherwise
    // onTimer() below would not return.
    if (n == 5) form->close();
  });
  form->directionPoll().onTimer();
  EXPECT_EQ(input.transcript(), "move(-4,0)");
  EXPECT_FALSE(form->directionPoll().running());
}

TEST_F(DirectionPoll, SelectingTheSecondControllerReadsItFromTheNextTick) {
  // SetUp has already loaded a window with one controller. Loading again lists both, and the boxes
  // have to be set anew.
  form.reset();
  joystick.plug(1, "Second", FakeJoystick::at(0, 32767));
  load();
  form->controls().activateMouse->setChecked(true);
  form->controls().oneClick->setChecked(false);
  form->controls().leftThreshold->setText("0");
  form->directionPoll().onTimer();
  form->controls().deviceList->setCurrentIndex(1);
  // The first tick read controller 0 at rest and did nothing; the single move comes from the
  // second controller, whose x 0 equals the threshold.
  form->directionPoll().onTimer();
  EXPECT_EQ(input.transcript(), "move(-4,0)");
}

}  // namespace
}  // namespace vornic::testing
