// What one tick of each poll decides, as transcripts: the controls as read and the
// controller's reading on one side, the actions in the order taken on the other.
#include "emulation/button_decision.h"
#include "emulation/direction_decision.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vornic::emulation {
namespace {

// The two locales swap the point and the comma: English groups digits with a comma and marks
// decimals with a point, German does the reverse. One text can therefore be a different number in
// each, as "32.767" is a fraction in English and 32767 in German.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
// Half of 65535, rounded down. The rows treat it as the exact resting value of both axes, so a
// threshold equal to it matches a stick nobody touches.
constexpr std::uint32_t kCentre = 32767;

// Joins the actions in list order with single spaces, so a comparison with the expected text
// checks order, count and values at once. A list without actions gives a text without characters,
// which is what a row that leaves out its actions expects.
std::string transcript(const DirectionActions& actions) {
  std::string out;
  for (const DirectionAction& a : actions) {
    if (!out.empty()) out += ' ';
    switch (a.kind) {
      case DirectionAction::Kind::Move:
        out += "move(" + std::to_string(a.dx) + "," + std::to_string(a.dy) + ")";
        break;
      case DirectionAction::Kind::Type:
        out += std::string("type(") + a.keys + ")";
        break;
      case DirectionAction::Kind::WaitForCentre:
        out += "waitcentre";
        break;
    }
  }
  return out;
}

// The names are part of the expected texts in the rows below, as in "hold(left)", so changing one
// here means changing the rows too.
const char* buttonName(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Left: return "left";
    case platform::MouseButton::Middle: return "middle";
    case platform::MouseButton::Right: return "right";
  }
  // Reached only by a value outside the three listed, which then shows up in the transcript as a
  // mismatch instead of the function ending without a return.
  return "?";
}

// Takes the whole decision, not just its actions, because the failure text belongs to the decision
// and is printed where the tick ends.
std::string transcript(const ButtonDecision& decision) {
  std::string out;
  for (const ButtonAction& a : decision.actions) {
    if (!out.empty()) out += ' ';
    switch (a.kind) {
      case ButtonAction::Kind::HoldMouseButton:
        // The std::string is needed: the literal and the name are both plain character pointers,
        // which cannot be added.
        out += std::string("hold(") + buttonName(a.button) + ")";
        break;
      case ButtonAction::Kind::StepBy:
        // std::to_string writes a minus but no plus, so the plus is added by hand: 1 becomes
        // "step(+1)" and -1 becomes "step(-1)".
        out += a.delta > 0 ? "step(+" + std::to_string(a.delta) + ")" : "step(" + std::to_string(a.delta) + ")";
        break;
      case ButtonAction::Kind::TypeKeyListEntry:
        out += "type(row " + std::to_string(a.row) + ")";
        break;
      case ButtonAction::Kind::WaitForRelease:
        out += "waitrelease";
        break;
      case ButtonAction::Kind::EndTick:
        // A tick stopped without a message prints as "end()", so the rows can tell a silent stop
        // from one that reports a caption.
        out += "end(" + decision.failure.toStdString() + ")";
        break;
    }
  }
  return out;
}

// ---- direction poll -------------------------------------------------------

// Unnamed fields keep their defaults: thresholds empty, step 4, only "Activate
// Mouse" ticked, the stick at the centre.
struct DirectionRow {
  // Only labels a failure. Designated initializers must follow the order of declaration, so rows
  // name their fields in this order and a field moved here breaks those that use it.
  const char* what;
  const char* down = "";
  const char* up = "";
  const char* right = "";
  const char* left = "";
  const char* step = "4";
  bool mouse = true, keys = false, oneClick = false;
  // Unsigned, with 0 and 65535 as the ends the rows use. The y axis is compared with the down and
  // up thresholds, the x axis with right and left.
  std::uint32_t x = kCentre, y = kCentre;
  const char* actions = "";
};

DirectionSettings settingsOf(const DirectionRow& row) {
  // Filled by position. The four thresholds share one type in the row, so two of them swapped here
  // would still compile and would exchange directions.
  return {row.down, row.up, row.right, row.left, row.step, row.mouse, row.keys, row.oneClick};
}

void expectDirections(const std::vector<DirectionRow>& rows, const QLocale& locale) {
  for (const DirectionRow& row : rows) {
    // The trace lasts until the end of this pass of the loop and adds the row and the locale to a
    // failure, which is needed because all rows share one EXPECT line.
    SCOPED_TRACE(std::string(row.what) + " (" + locale.name().toStdString() + ")");
    // The last value is the pressed buttons, which stay at 0 here, so only the stick differs
    // between rows.
    const platform::ControllerReading reading{row.x, row.y, 0, 0};
    EXPECT_EQ(transcript(decideDirections(settingsOf(row), reading, locale)), row.actions);
  }
}

// Each direction is tested by itself, and a match does not stop the ones after it. With y at 7 and
// x at 9, all four thresholds match, giving four moves and a single wait. A key follows directly
// after the move of its own direction, before the next direction's move.
TEST(DirectionDecision, MatchesActInTheOrderDownUpRightLeftWithOneWaitAtTheEnd) {
  expectDirections(
      {
          {.what = "calibrated thresholds, stick at rest", .down = "65535", .up = "0", .right = "65535", .left = "0"},
          {.what = "down", .down = "65535", .y = 65535, .actions = "move(0,4)"},
          {.what = "up", .up = "0", .y = 0, .actions = "move(0,-4)"},
          {.what = "right", .right = "65535", .x = 65535, .actions = "move(4,0)"},
          {.what = "left", .left = "0", .x = 0, .actions = "move(-4,0)"},
          {.what = "down with its key and one click", .down = "65535", .keys = true, .oneClick = true, .y = 65535,
           .actions = "move(0,4) type({DOWN}) waitcentre"},
          {.what = "the key alone", .left = "0", .mouse = false, .keys = true, .x = 0, .actions = "type({LEFT})"},
          {.what = "down and up on one number", .down = "100", .up = "100", .keys = true, .y = 100,
           .actions = "move(0,4) type({DOWN}) move(0,-4) type({UP})"},
          {.what = "every direction at once", .down = "7", .up = "7", .right = "9", .left = "9", .oneClick = true,
           .x = 9, .y = 7, .actions = "move(0,4) move(0,-4) move(4,0) move(-4,0) waitcentre"},
          {.what = "a diagonal: vertical first", .down = "65535", .right = "65535", .keys = true, .oneClick = true,
           .x = 65535, .y = 65535, .actions = "move(0,4) type({DOWN}) move(4,0) type({RIGHT}) waitcentre"},
          {.what = "the x axis does not match a y threshold", .down = "65535", .x = 65535},
          {.what = "a threshold at the centre matches the resting stick", .up = "32767", .actions = "move(0,-4)"},
          {.what = "one unit away", .down = "65535", .y = 65534},
      },
      kEnglish);
}

// The wait hangs on a match, not on something having been done: a matching y of 65535 waits
// although neither mouse nor keys are ticked, while y at 0 misses the threshold and does not wait.
TEST(DirectionDecision, AMatchWithNothingTickedOnlyWaitsUnderOneClick) {
  expectDirections(
      {
          {.what = "one click", .down = "65535", .mouse = false, .oneClick = true, .y = 65535, .actions = "waitcentre"},
          {.what = "no one click", .down = "65535", .mouse = false, .y = 65535},
          {.what = "no match, one click", .down = "65535", .mouse = false, .oneClick = true, .y = 0},
      },
      kEnglish);
}

// Where y is not given it rests at 32767, so "3.2767e4" matches by value although its characters
// differ. The rows with unreadable texts tick the key and one click as well, so a wrong match
// would show even if the move were dropped.
TEST(DirectionDecision, ThresholdsCompareAsNumbersAndTextsThatAreNoneMatchNothing) {
  expectDirections(
      {
          {.what = "a blank before", .down = " 32767", .actions = "move(0,4)"},
          {.what = "a decimal part", .down = "32767.0", .actions = "move(0,4)"},
          {.what = "an exponent", .down = "3.2767e4", .actions = "move(0,4)"},
          {.what = "a fraction never equals a position", .down = "32767.5"},
          {.what = "letters", .down = "abc", .keys = true, .oneClick = true},
          {.what = "a lone sign", .down = "-", .keys = true, .oneClick = true},
          {.what = "blanks only", .down = "  ", .keys = true, .oneClick = true},
          {.what = "beyond the double range", .down = "1e400", .keys = true, .oneClick = true},
          {.what = "empty, the stick at 0", .down = "", .keys = true, .oneClick = true, .y = 0},
      },
      kEnglish);
}

// The pair 2.5 and 3.5 pins the rounding: rounding halves up would turn 2.5 into 3, and cutting
// off the fraction would turn 3.5 into 3. With "x" as the step the threshold still matches, so
// only the move is missing from the transcript.
TEST(DirectionDecision, TheStepSizeIsAWholeNumberAndOneThatIsNoneSkipsOnlyTheMove) {
  expectDirections(
      {
          {.what = "rounded half to even, down", .down = "0", .step = "2.5", .y = 0, .actions = "move(0,2)"},
          {.what = "rounded half to even, up", .down = "0", .step = "3.5", .y = 0, .actions = "move(0,4)"},
          {.what = "the largest step", .left = "0", .step = "32676", .x = 0, .actions = "move(-32676,0)"},
          {.what = "no number: the key and the wait stay", .down = "0", .step = "x", .keys = true,
           .oneClick = true, .y = 0, .actions = "type({DOWN}) waitcentre"},
          {.what = "empty", .down = "0", .step = "", .y = 0},
      },
      kEnglish);
}

// The user's locale decides what a threshold and the step size say.
TEST(DirectionDecision, TextsAreReadInTheLocaleGiven) {
  // In German "32.767" is 32767 and matches the resting stick, and "1.000" is a step of 1000,
  // hence the move by 1000.
  const std::vector<DirectionRow> rows = {
      {.what = "decimal comma", .down = "32767,0", .actions = "move(0,4)"},
      {.what = "group point", .down = "32.767", .step = "1.000", .actions = "move(0,1000)"},
  };
  expectDirections(rows, kGerman);
  // The same texts in English match nothing: "32.767" is now a fraction between 32 and 33, which
  // no whole position equals.
  expectDirections(
      {
          {.what = "decimal comma", .down = "32767,0"},  // 327670 here
          {.what = "group point", .down = "32.767", .step = "1.000"},
      },
      kEnglish);
}

// ---- button poll ----------------------------------------------------------

struct JoyCodes final : JoyCodeRows {
  std::vector<std::int32_t> codes;
  // Gives the index of the first equal code, counted from 0, or -1 if there is none. Code 0 gets
  // no special treatment: a list holding 0 does find it, so the decision itself has to keep 0 from
  // acting.
  int findJoyCode(std::int32_t code) const override {
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? -1 : static_cast<int>(it - codes.begin());
  }
};

// Unnamed fields keep the window's start: the captions "1", "2", "4", "128",
// "64", step 4 of 1 to 32676, "Activate Mouse" and "One click" ticked, no key
// list, no button pressed.
struct ButtonRow {
  const char* what;
  bool mouse = true, keyboard = false, oneClick = true;
  const char* left = "1";
  const char* middle = "2";
  const char* right = "4";
  const char* increase = "128";
  const char* decrease = "64";
  int step = 4;
  // The position in this list is the number in "type(row N)", so the first entry is row 0.
  std::vector<std::int32_t> keyList = {};  // the entries' joy codes, first row first
  // One bit for each button, so several held together form a sum: 1 and 2 give 3.
  std::uint32_t buttons = 0;
  const char* actions = "";
};

void expectButtons(const std::vector<ButtonRow>& rows, const QLocale& locale) {
  for (const ButtonRow& row : rows) {
    SCOPED_TRACE(std::string(row.what) + " (" + locale.name().toStdString() + ")");
    // The settings hold only a pointer to this list, so it must live until decideButtons has
    // returned. A new one for each row keeps entries from carrying over.
    JoyCodes keyList;
    keyList.codes = row.keyList;
    // Filled by position, so the order must follow ButtonSettings. After the step come its lower
    // and upper bounds, 1 and 32676, which the test of the bounds relies on.
    const ButtonSettings settings{row.mouse, row.keyboard, row.oneClick, row.left,   row.middle,
                                  row.right, row.increase, row.decrease, row.step,   1,
                                  32676,     &keyList,     0};
    // The stick stays centred, so the buttons are the only part of the reading that differs
    // between rows.
    const platform::ControllerReading reading{kCentre, kCentre, 0, row.buttons};
    EXPECT_EQ(transcript(decideButtons(settings, reading, locale)), row.actions);
  }
}

// The captions are tried as left, middle, right, increase, decrease, and the first equal one ends
// the search. The code is compared whole, not bit by bit: 1 and 2 together are 3, which matches
// neither caption but does match a right caption of "3". The code 0x80000000 read as signed is
// -2147483648.
TEST(ButtonDecision, TheFirstCaptionEqualToTheCodeActs) {
  expectButtons(
      {
          {.what = "no button"},
          {.what = "left", .buttons = 1, .actions = "hold(left)"},
          {.what = "middle", .buttons = 2, .actions = "hold(middle)"},
          {.what = "right", .buttons = 4, .actions = "hold(right)"},
          {.what = "a hold waits whatever one click says", .oneClick = false, .buttons = 1, .actions = "hold(left)"},
          {.what = "increase", .buttons = 128, .actions = "step(+1) waitrelease"},
          {.what = "decrease", .buttons = 64, .actions = "step(-1) waitrelease"},
          {.what = "a step without one click", .oneClick = false, .buttons = 128, .actions = "step(+1)"},
          {.what = "an unassigned button", .buttons = 256},
          {.what = "two buttons are their sum", .buttons = 1 | 2},
          {.what = "the sum assigned", .right = "3", .buttons = 1 | 2, .actions = "hold(right)"},
          {.what = "two captions alike: left first", .left = "8", .middle = "8", .buttons = 8, .actions = "hold(left)"},
          {.what = "middle before increase", .middle = "128", .buttons = 128, .actions = "hold(middle)"},
          {.what = "a caption rounded half to even", .left = "2.5", .middle = "9", .buttons = 2,
           .actions = "hold(left)"},
          {.what = "the top bit compares as signed 32 bits", .left = "-2147483648", .buttons = 0x80000000u,
           .actions = "hold(left)"},
          {.what = "Activate Mouse off", .mouse = false, .buttons = 1},
      },
      kEnglish);
}

// At a bound the tick ends before the key list is looked at: with the step at 32676 and code 128,
// the entry for 128 is not typed and no wait follows. The opposite direction still works there, as
// from 1 upwards.
TEST(ButtonDecision, TheStepStopsTheTickAtItsBounds) {
  expectButtons(
      {
          {.what = "increase at the top", .keyboard = true, .step = 32676, .keyList = {128}, .buttons = 128,
           .actions = "end()"},
          {.what = "decrease at the bottom", .keyboard = true, .step = 1, .keyList = {64}, .buttons = 64,
           .actions = "end()"},
          {.what = "increase at the bottom", .step = 1, .buttons = 128, .actions = "step(+1) waitrelease"},
          {.what = "decrease at the top", .step = 32676, .buttons = 64, .actions = "step(-1) waitrelease"},
      },
      kEnglish);
}

// Captions are read one at a time, only until one matches. Code 1 matches left before the middle
// "abc" is read, but code 128 has to pass a left "abc" and stops there, before increase and the
// key list. 4294967296 is one more than 32 bits can hold; cut to 32 bits it would silently become
// 0.
TEST(ButtonDecision, ACaptionThatIsNoWholeNumberStopsTheTickWhenItsTurnComes) {
  expectButtons(
      {
          {.what = "letters", .keyboard = true, .left = "abc", .keyList = {128}, .buttons = 128,
           .actions = "end(The button code \"abc\" is not a whole number.)"},
          {.what = "empty", .middle = "", .buttons = 4, .actions = "end(The button code \"\" is not a whole number.)"},
          {.what = "beyond 32 bits", .decrease = "4294967296", .buttons = 64,
           .actions = "end(The button code \"4294967296\" is not a whole number.)"},
          {.what = "after the caption that matched", .middle = "abc", .buttons = 1, .actions = "hold(left)"},
          {.what = "no button: nothing is read", .left = "abc"},
          {.what = "Activate Mouse off: nothing is read", .mouse = false, .keyboard = true, .left = "abc",
           .keyList = {5}, .buttons = 5, .actions = "type(row 0) waitrelease"},
      },
      kEnglish);
}

// The key list is looked at after the captions, and a hold ends the tick before it. A step does
// not: code 128 steps, then types row 0, and both share one wait. For code 9 in the list 5, 9, 9
// the answer is row 1, the first of the equal entries.
TEST(ButtonDecision, TheKeyListTypesTheFirstEntryWithTheCode) {
  expectButtons(
      {
          {.what = "an entry", .keyboard = true, .keyList = {5, 9}, .buttons = 9, .actions = "type(row 1) waitrelease"},
          {.what = "without one click", .keyboard = true, .oneClick = false, .keyList = {9}, .buttons = 9,
           .actions = "type(row 0)"},
          {.what = "two entries alike: the first", .keyboard = true, .keyList = {5, 9, 9}, .buttons = 9,
           .actions = "type(row 1) waitrelease"},
          {.what = "Activate Keyboard off", .keyList = {9}, .buttons = 9},
          {.what = "without Activate Mouse", .mouse = false, .keyboard = true, .keyList = {1}, .buttons = 1,
           .actions = "type(row 0) waitrelease"},
          {.what = "the increase code: step and entry, one wait", .keyboard = true, .keyList = {128},
           .buttons = 128, .actions = "step(+1) type(row 0) waitrelease"},
          {.what = "the left code: the click hides the entry", .keyboard = true, .keyList = {1}, .buttons = 1,
           .actions = "hold(left)"},
          {.what = "no entry with the code", .keyboard = true, .keyList = {5}, .buttons = 9},
      },
      kEnglish);
}

// 0 is the code of no button at all: nothing set to it acts, neither at rest nor
// after a click, whose wait ends with a read of 0.
TEST(ButtonDecision, CodeZeroNeverActs) {
  // Rows without buttons have the code 0, which would equal the caption "0" or be found by
  // JoyCodes if it were looked up. In the last row the code is 1, which differs from the left
  // caption 0 and from the other four captions, so nothing acts.
  expectButtons(
      {
          {.what = "left caption 0", .left = "0"},
          {.what = "increase caption 0", .increase = "0"},
          {.what = "an entry with 0", .keyboard = true, .keyList = {0}},
          {.what = "an entry with 0 after others", .keyboard = true, .keyList = {1, 0}},
          {.what = "an entry with 0 after a click", .keyboard = true, .keyList = {0}, .buttons = 1,
           .actions = "hold(left)"},
          {.what = "a caption 0 with a button pressed", .left = "0", .buttons = 1},
      },
      kEnglish);
}

TEST(ButtonDecision, CaptionsAreReadInTheLocaleGiven) {
  // Both texts are whole numbers in German, 8 and 1024, and equal the pressed codes.
  expectButtons({{.what = "decimal comma", .left = "8,0", .buttons = 8, .actions = "hold(left)"},
                 {.what = "group point", .left = "1.024", .buttons = 1024, .actions = "hold(left)"}},
                kGerman);
  // Here "1.024" rounds to 1, which is not 1024. It still counts as readable, so the tick goes on
  // through the other captions without a failure message.
  expectButtons({{.what = "decimal comma", .left = "8,0", .buttons = 8},  // 80 here
                 {.what = "group point", .left = "1.024", .buttons = 1024}},
                kEnglish);
}

}  // namespace
}  // namespace vornic::emulation
