// What the virtual keyboard is to send for a key string: the key changes and
// pauses worked out from the string, the user's layout and the locks, before
// anything reaches a device.
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "support/failure_words.h"
#include "platform/input/keystring.h"
#include "platform/input/uinput/keyboard_layout.h"
#include "platform/input/uinput/typing_plan.h"

namespace vornic::platform {
namespace {

using namespace std::chrono_literals;

// Compiles a layout on its first use and hands out the same keymap from then on, so the many "us"
// rows compile it once. The references stay valid for the whole run: the map is static, nothing
// erases from it, and the unique_ptr keeps the keymap at one address.
const EvdevKeymap& keymapFor(const std::string& layout) {
  static std::map<std::string, std::unique_ptr<EvdevKeymap>> compiled;
  // operator[] puts a null pointer in for a layout not asked for before, and null is what marks it
  // as not compiled yet.
  auto& keymap = compiled[layout];
  if (!keymap) {
    auto xkb = compileKeymap({"", "pc105", layout, "", ""});
    EXPECT_TRUE(xkb) << vornic::testing::said(xkb.failure());
    // A failed compile is reported above but does not stop the function, so the empty result must
    // not be dereferenced: the keymap is then built on nullptr. It is stored all the same, so the
    // failure is reported to the first caller and not again to later ones.
    keymap = std::make_unique<EvdevKeymap>(xkb ? std::move(*xkb) : nullptr);
  }
  return *keymap;
}

// In the words of the device's transcripts: every key change is its own report,
// "KEY_A 1, SYN"; a pause is "pause 8000us".
std::string transcript(const TypingPlan& plan) {
  std::string text;
  for (const TypingStep& step : plan.steps) {
    if (!text.empty()) text += "; ";
    if (step.kind == TypingStep::Kind::Pause) {
      text += "pause " + std::to_string(step.pause.count()) + "us";
      continue;
    }
    // The names are those of key positions, not of what a layout puts on them: the German z row
    // expects KEY_Y. libevdev returns null for a code without a name, which is then written as its
    // number.
    const char* name = libevdev_event_code_get_name(EV_KEY, step.code);
    text += std::string(name ? name : "code " + std::to_string(step.code)) +
            (step.kind == TypingStep::Kind::Press ? " 1" : " 0") + ", SYN";
  }
  return text;
}

// A pause of zero is how the rows ask for no pacing at all: their transcripts hold key changes and
// no pause steps.
UinputPacing unpaced() {
  UinputPacing pacing;
  pacing.pause = 0us;
  return pacing;
}

// Counts events, not keys: a key change makes two, the key itself and its SYN. burstsOf(4)
// therefore pauses after two changes, the press and release of a, while burstsOf(6) pauses after
// three, with b still down.
UinputPacing burstsOf(int events) {
  UinputPacing pacing;
  pacing.eventsPerBurst = events;
  pacing.pause = 8000us;
  return pacing;
}

struct PlanCase {
  const char* what;
  const char* layout;
  const char* keys;
  LockState locks;
  UinputPacing pacing;
  std::string transcript;
};

TEST(UinputTypingPlan, KeyStringsBecomeTheKeyChangesAndPausesOfTheLayout) {
  const LockState none{};
  // The first member is Caps Lock, the one lock these rows turn on.
  const LockState caps{true, false};
  // The last row types 15 letters, which makes 15 x 2 changes x 2 events = 60 events, and expects
  // no pause among or after them. The burstsOf(4) row shows that a burst filled exactly by the end
  // of the string is still followed by its pause.
  const PlanCase cases[] = {
      {"nothing to type", "us", "", none, unpaced(), ""},
      {"plain, shifted, digit, blank", "us", "aB1 ", none, unpaced(),
       "KEY_A 1, SYN; KEY_A 0, SYN; KEY_LEFTSHIFT 1, SYN; KEY_B 1, SYN; KEY_B 0, SYN; "
       "KEY_LEFTSHIFT 0, SYN; KEY_1 1, SYN; KEY_1 0, SYN; KEY_SPACE 1, SYN; KEY_SPACE 0, SYN"},
      {"a Shift group holds one Shift for small and capital letters", "us", "+(aB)", none, unpaced(),
       "KEY_LEFTSHIFT 1, SYN; KEY_A 1, SYN; KEY_A 0, SYN; KEY_B 1, SYN; KEY_B 0, SYN; "
       "KEY_LEFTSHIFT 0, SYN"},
      {"combined modifiers are let go last held first", "us", "^%{DEL}", none, unpaced(),
       "KEY_LEFTCTRL 1, SYN; KEY_LEFTALT 1, SYN; KEY_DELETE 1, SYN; KEY_DELETE 0, SYN; "
       "KEY_LEFTALT 0, SYN; KEY_LEFTCTRL 0, SYN"},
      {"a capital under Ctrl still gets its own Shift", "us", "^A", none, unpaced(),
       "KEY_LEFTCTRL 1, SYN; KEY_LEFTSHIFT 1, SYN; KEY_A 1, SYN; KEY_A 0, SYN; "
       "KEY_LEFTSHIFT 0, SYN; KEY_LEFTCTRL 0, SYN"},
      {"repeats of a named key and of a character", "us", "{LEFT 2}{x 2}", none, unpaced(),
       "KEY_LEFT 1, SYN; KEY_LEFT 0, SYN; KEY_LEFT 1, SYN; KEY_LEFT 0, SYN; "
       "KEY_X 1, SYN; KEY_X 0, SYN; KEY_X 1, SYN; KEY_X 0, SYN"},
      {"Break is Pause with Ctrl, ~ is Enter", "us", "{BREAK}~", none, unpaced(),
       "KEY_LEFTCTRL 1, SYN; KEY_PAUSE 1, SYN; KEY_PAUSE 0, SYN; KEY_LEFTCTRL 0, SYN; "
       "KEY_ENTER 1, SYN; KEY_ENTER 0, SYN"},
      {"AltGr around a third-level character", "de", "@z", none, unpaced(),
       "KEY_RIGHTALT 1, SYN; KEY_Q 1, SYN; KEY_Q 0, SYN; KEY_RIGHTALT 0, SYN; KEY_Y 1, SYN; KEY_Y 0, SYN"},
      {"a dead circumflex and Space", "de", "{^}", none, unpaced(),
       "KEY_GRAVE 1, SYN; KEY_GRAVE 0, SYN; KEY_SPACE 1, SYN; KEY_SPACE 0, SYN"},
      {"Caps Lock is put off around characters and on again", "us", "a+b", caps, unpaced(),
       "KEY_CAPSLOCK 1, SYN; KEY_CAPSLOCK 0, SYN; KEY_A 1, SYN; KEY_A 0, SYN; KEY_LEFTSHIFT 1, SYN; "
       "KEY_B 1, SYN; KEY_B 0, SYN; KEY_LEFTSHIFT 0, SYN; KEY_CAPSLOCK 1, SYN; KEY_CAPSLOCK 0, SYN"},
      {"named keys alone leave Caps Lock be", "us", "{LEFT}", caps, unpaced(),
       "KEY_LEFT 1, SYN; KEY_LEFT 0, SYN"},
      {"a string that works Caps Lock is typed under it", "us", "a{CAPSLOCK}", caps, unpaced(),
       "KEY_LEFTSHIFT 1, SYN; KEY_A 1, SYN; KEY_A 0, SYN; KEY_LEFTSHIFT 0, SYN; "
       "KEY_CAPSLOCK 1, SYN; KEY_CAPSLOCK 0, SYN"},
      {"a pause after each full burst, the last one too", "us", "ab", none, burstsOf(4),
       "KEY_A 1, SYN; KEY_A 0, SYN; pause 8000us; KEY_B 1, SYN; KEY_B 0, SYN; pause 8000us"},
      {"a burst ends inside a character", "us", "ab", none, burstsOf(6),
       "KEY_A 1, SYN; KEY_A 0, SYN; KEY_B 1, SYN; pause 8000us; KEY_B 0, SYN"},
      {"a short string under the program's pacing goes at once", "us", "abcdefghijklmno", none,
       UinputPacing{},
       "KEY_A 1, SYN; KEY_A 0, SYN; KEY_B 1, SYN; KEY_B 0, SYN; KEY_C 1, SYN; KEY_C 0, SYN; "
       "KEY_D 1, SYN; KEY_D 0, SYN; KEY_E 1, SYN; KEY_E 0, SYN; KEY_F 1, SYN; KEY_F 0, SYN; "
       "KEY_G 1, SYN; KEY_G 0, SYN; KEY_H 1, SYN; KEY_H 0, SYN; KEY_I 1, SYN; KEY_I 0, SYN; "
       "KEY_J 1, SYN; KEY_J 0, SYN; KEY_K 1, SYN; KEY_K 0, SYN; KEY_L 1, SYN; KEY_L 0, SYN; "
       "KEY_M 1, SYN; KEY_M 0, SYN; KEY_N 1, SYN; KEY_N 0, SYN; KEY_O 1, SYN; KEY_O 0, SYN"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + c.layout + ": " + c.keys + ")");
    const auto actions = parseKeyString(c.keys);
    // Stops the test on a string that does not parse, since the next line dereferences the result.
    ASSERT_TRUE(actions);
    const TypingPlan plan = planTyping(*actions, keymapFor(c.layout), c.locks, c.pacing);
    EXPECT_EQ(plan.missingCharacter, std::nullopt);
    EXPECT_EQ(transcript(plan), c.transcript);
  }
}

// missing is one code point, so U'😀' is a single value although the same character takes four
// bytes in keys.
struct MissingCase {
  const char* layout;
  const char* keys;
  LockState locks;
  char32_t missing;
};

TEST(UinputTypingPlan, AStringWithACharacterTheLayoutLacksPlansNothingAndNamesTheFirst) {
  const MissingCase cases[] = {
      {"ru", "a", {}, U'a'},
      {"us", "abcжщ", {}, U'ж'},
      {"us", "+(ab€)", {}, U'€'},
      {"us", "{LEFT}x😀", {true, false}, U'😀'},  // not even the lock's own lift is sent
      {"de", "{ж 3}", {}, U'ж'},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + ": " + c.keys);
    const auto actions = parseKeyString(c.keys);
    ASSERT_TRUE(actions);
    const TypingPlan plan = planTyping(*actions, keymapFor(c.layout), c.locks, UinputPacing{});
    EXPECT_EQ(plan.missingCharacter, std::optional<char32_t>(c.missing));
    // The plan is all or nothing: "abcжщ" starts with three letters the us layout has, yet none of
    // them may be planned. An empty transcript also rules out pauses and Caps Lock changes.
    EXPECT_EQ(transcript(plan), "");
  }
}

}  // namespace
}  // namespace vornic::platform
