// The uinput injector at the kernel boundary: what it writes to /dev/uinput for
// moves, buttons and key strings under several layouts, as transcripts.
#include <linux/input.h>
#include <linux/uinput.h>
#include <libevdev/libevdev.h>

#include <QtTest/QTest>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "support/case_names.h"
#include "uinput/uinput_rig.h"

namespace vornic::testing {
namespace {

using platform::MouseButton;

// 2,000 letters under Shift: 8,004 events, a pause after every 64, so about a
// second of typing at the program's own pace.
const std::string kLongShiftedString = "+(" + std::string(2000, 'x') + ")";
// A key change costs two events, the key and its SYN report: 2 for Shift down, 4 for each x
// pressed and released, 2 for Shift up.
constexpr long long kLongShiftedEvents = 2 + 2000 * 4 + 2;

TEST(UinputDevice, IsOneMouseAndKeyboardNamedForVornicAndGoesAwayWithTheInjector) {
  auto rig = std::make_unique<UinputRig>();
  EXPECT_TRUE(rig->device.created());
  EXPECT_EQ(rig->device.name(), "Vornic virtual input");
  for (auto [type, code] : {std::pair{EV_REL, REL_X}, {EV_REL, REL_Y}, {EV_KEY, BTN_LEFT},
                            {EV_KEY, BTN_MIDDLE}, {EV_KEY, BTN_RIGHT}, {EV_KEY, KEY_A},
                            {EV_KEY, KEY_LEFTSHIFT}, {EV_KEY, KEY_RIGHTALT}, {EV_KEY, KEY_F16},
                            {EV_KEY, KEY_KPPLUS}, {EV_LED, LED_CAPSL}, {EV_LED, LED_NUML}}) {
    EXPECT_TRUE(rig->device.offers(static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(code)))
        << libevdev_event_code_get_name(type, code);
  }
  EXPECT_FALSE(rig->input->canPlacePointer());
  EXPECT_EQ(rig->input->pointerPosition(), std::nullopt);
  EXPECT_FALSE(rig->input->placePointer(1, 1));
  EXPECT_EQ(rig->device.transcript(), "");  // neither asks the device anything

  auto& device = rig->device;
  rig->input.reset();
  EXPECT_TRUE(device.destroyed());
  EXPECT_EQ(device.transcript(), "");  // nothing was held
}

TEST(UinputDevice, ARefusedDeviceIsReportedWithTheKernelsWords) {
  UinputStandIn device;
  // Set before the injector is made, because the device is created inside makeUinputInjector.
  // UinputRig does not fit here: its constructor expects success.
  device.failRequest(UI_DEV_CREATE, EACCES);
  auto input = platform::makeUinputInjector(device.open().fd, keymapFor("us"), "us");
  ASSERT_FALSE(input);
  EXPECT_EQ(said(input.failure()),
            "/dev/uinput cannot be used: the kernel refused to create the virtual input device "
            "(Permission denied).");
}

struct MouseCase {
  enum class Call { Move, Press, Release } call;
  MouseButton button;  // for Press and Release
  std::int32_t dx, dy;  // for Move
  bool accepted;
  // What this one call writes: transcript() hands over the events since it was last asked, so each
  // row sees its own and none from the rows before.
  std::string transcript;
};

bool send(platform::InputInjector& input, const MouseCase& c) {
  switch (c.call) {
    case MouseCase::Call::Move: return input.move(c.dx, c.dy);
    case MouseCase::Call::Press: return input.press(c.button);
    case MouseCase::Call::Release: return input.release(c.button);
  }
  return false;
}

TEST(UinputMouse, MovesAndButtonsAreRelativeMotionAndButtonReports) {
  using Call = MouseCase::Call;
  // Made by a cast, as a value the injector has no button code for. Press and Release must both
  // turn it down without writing anything.
  const auto unknown = static_cast<MouseButton>(3);
  const MouseCase cases[] = {
      {Call::Move, MouseButton::Left, -4, 0, true, "REL_X -4, SYN"},
      {Call::Move, MouseButton::Left, 0, 7, true, "REL_Y 7, SYN"},
      {Call::Move, MouseButton::Left, 3, -2, true, "REL_X 3, REL_Y -2, SYN"},
      {Call::Move, MouseButton::Left, 32676, 0, true, "REL_X 32676, SYN"},
      {Call::Move, MouseButton::Left, 0, 0, true, ""},  // nothing to move: nothing sent
      {Call::Press, MouseButton::Left, 0, 0, true, "BTN_LEFT 1, SYN"},
      {Call::Release, MouseButton::Left, 0, 0, true, "BTN_LEFT 0, SYN"},
      {Call::Press, MouseButton::Middle, 0, 0, true, "BTN_MIDDLE 1, SYN"},
      {Call::Release, MouseButton::Middle, 0, 0, true, "BTN_MIDDLE 0, SYN"},
      {Call::Press, MouseButton::Right, 0, 0, true, "BTN_RIGHT 1, SYN"},
      {Call::Release, MouseButton::Right, 0, 0, true, "BTN_RIGHT 0, SYN"},
      {Call::Press, unknown, 0, 0, false, ""},  // a button the device does not have
      {Call::Release, unknown, 0, 0, false, ""},
  };
  UinputRig rig;
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "call " << static_cast<int>(c.call) << " button "
                                      << static_cast<int>(c.button) << " dx " << c.dx << " dy " << c.dy);
    EXPECT_EQ(send(*rig.input, c), c.accepted);
    EXPECT_EQ(rig.device.transcript(), c.transcript);
  }
}

TEST(UinputMouse, ScrollingIsHighResolutionStepsWithAWholeWheelClickEachTimeTheyMakeOne) {
  // Made once, outside the loop: a fresh injector for each row would lose the remainder, and the
  // second row would get no click.
  UinputRig rig;
  for (auto code : {REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL, REL_HWHEEL_HI_RES}) {
    EXPECT_TRUE(rig.device.offers(EV_REL, static_cast<std::uint16_t>(code))) << libevdev_event_code_get_name(EV_REL, code);
  }
  EXPECT_EQ(rig.input->scrollStepsPerClick(), 120);
  // The rows depend on their order, since the injector keeps what falls short of a click. With 120
  // steps to a click, the first 60 gives fine steps alone; the second makes 60 + 60 = 120 and adds
  // REL_WHEEL -1. Vertical steps change sign on the way (dy 60 becomes -60), horizontal ones keep
  // theirs.
  const struct {
    std::int32_t dx, dy;
    std::string transcript;
  } cases[] = {
      {0, 60, "REL_WHEEL_HI_RES -60, SYN"},  // down: the wheel turns towards the user
      {0, 60, "REL_WHEEL_HI_RES -60, REL_WHEEL -1, SYN"},
      {0, -240, "REL_WHEEL_HI_RES 240, REL_WHEEL 2, SYN"},
      {-30, 0, "REL_HWHEEL_HI_RES -30, SYN"},
      {150, 0, "REL_HWHEEL_HI_RES 150, REL_HWHEEL 1, SYN"},  // right, and the part left over
      {0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dx " << c.dx << " dy " << c.dy);
    EXPECT_TRUE(rig.input->scroll(c.dx, c.dy));
    EXPECT_EQ(rig.device.transcript(), c.transcript);
  }
}

TEST(UinputMouse, HeldButtonsAreLetGoOnReleaseAllAndWhenTheInjectorGoes) {
  UinputRig rig;
  rig.input->press(MouseButton::Left);
  rig.input->press(MouseButton::Right);
  rig.device.transcript();
  rig.input->releaseAll();
  // Left went down first and Right second; they come up in the opposite order.
  EXPECT_EQ(rig.device.transcript(), reports({"BTN_RIGHT 0", "BTN_LEFT 0"}));
  rig.input->releaseAll();
  EXPECT_EQ(rig.device.transcript(), "");  // nothing is released twice

  rig.input->press(MouseButton::Middle);
  rig.input->move(2, 0);  // dragged
  rig.device.transcript();
  // The injector goes while Middle is down, so its destructor has to write the release as well as
  // destroy the device.
  rig.input.reset();
  EXPECT_EQ(rig.device.transcript(), reports({"BTN_MIDDLE 0"}));
  EXPECT_TRUE(rig.device.destroyed());
}

TEST(UinputMouse, AWriteTheKernelRefusesFailsTheCall) {
  UinputRig rig;
  rig.device.failWrites(ENODEV);
  EXPECT_FALSE(rig.input->move(1, 0));
  EXPECT_FALSE(rig.input->press(MouseButton::Left));
  EXPECT_EQ(rig.device.transcript(), "");
}

struct KeysCase {
  const char* layout;
  // In a key string + is Shift, ^ Ctrl, % Alt and ~ Enter; parentheses keep a modifier over a
  // group; braces name a key, repeat it as in {LEFT 2}, or take a character literally as in {~}.
  const char* keys;
  std::string transcript;
};

TEST(UinputKeys, EachCharacterIsTheKeyAndModifiersOfTheUsersLayout) {
  // KEY_ names stand for key positions, not for characters: under de a z is KEY_Y. Modifiers are
  // not merged between neighbours, so the @ and ~ of "@{~}" each get a Shift of their own. Inside
  // "+(a!)" Shift is already down, and ! adds just KEY_1.
  const KeysCase cases[] = {
      // us: plain, shifted, digits, blanks and named keys
      {"us", "aB1 ", reports({"KEY_A 1", "KEY_A 0", "KEY_LEFTSHIFT 1", "KEY_B 1", "KEY_B 0",
                              "KEY_LEFTSHIFT 0", "KEY_1 1", "KEY_1 0", "KEY_SPACE 1", "KEY_SPACE 0"})},
      {"us", "@{~}", reports({"KEY_LEFTSHIFT 1", "KEY_2 1", "KEY_2 0", "KEY_LEFTSHIFT 0",
                            "KEY_LEFTSHIFT 1", "KEY_GRAVE 1", "KEY_GRAVE 0", "KEY_LEFTSHIFT 0"})},
      {"us", "{DOWN}{LEFT 2}~", reports({"KEY_DOWN 1", "KEY_DOWN 0", "KEY_LEFT 1", "KEY_LEFT 0",
                                         "KEY_LEFT 1", "KEY_LEFT 0", "KEY_ENTER 1", "KEY_ENTER 0"})},
      {"us", "{F13}{ADD}{PRTSC}", reports({"KEY_F13 1", "KEY_F13 0", "KEY_KPPLUS 1", "KEY_KPPLUS 0",
                                           "KEY_SYSRQ 1", "KEY_SYSRQ 0"})},
      {"us", "{BREAK}", reports({"KEY_LEFTCTRL 1", "KEY_PAUSE 1", "KEY_PAUSE 0", "KEY_LEFTCTRL 0"})},
      // modifiers held around the next key; a shifted character under Shift adds none
      {"us", "^c+(a!)", reports({"KEY_LEFTCTRL 1", "KEY_C 1", "KEY_C 0", "KEY_LEFTCTRL 0",
                                 "KEY_LEFTSHIFT 1", "KEY_A 1", "KEY_A 0", "KEY_1 1", "KEY_1 0",
                                 "KEY_LEFTSHIFT 0"})},
      {"us", "%{TAB}", reports({"KEY_LEFTALT 1", "KEY_TAB 1", "KEY_TAB 0", "KEY_LEFTALT 0"})},
      // de: z and y swapped, AltGr characters, a dead circumflex followed by Space
      {"de", "zY", reports({"KEY_Y 1", "KEY_Y 0", "KEY_LEFTSHIFT 1", "KEY_Z 1", "KEY_Z 0",
                            "KEY_LEFTSHIFT 0"})},
      {"de", "@€{{}", reports({"KEY_RIGHTALT 1", "KEY_Q 1", "KEY_Q 0", "KEY_RIGHTALT 0",
                             "KEY_RIGHTALT 1", "KEY_E 1", "KEY_E 0", "KEY_RIGHTALT 0",
                             "KEY_RIGHTALT 1", "KEY_7 1", "KEY_7 0", "KEY_RIGHTALT 0"})},
      {"de", "ßÄ", reports({"KEY_MINUS 1", "KEY_MINUS 0", "KEY_LEFTSHIFT 1", "KEY_APOSTROPHE 1",
                            "KEY_APOSTROPHE 0", "KEY_LEFTSHIFT 0"})},
      {"de", "{^}", reports({"KEY_GRAVE 1", "KEY_GRAVE 0", "KEY_SPACE 1", "KEY_SPACE 0"})},
      // fr: digits need Shift, a and q swapped
      {"fr", "1a&", reports({"KEY_LEFTSHIFT 1", "KEY_1 1", "KEY_1 0", "KEY_LEFTSHIFT 0",
                             "KEY_Q 1", "KEY_Q 0", "KEY_1 1", "KEY_1 0"})},
      {"fr", "90é", reports({"KEY_LEFTSHIFT 1", "KEY_9 1", "KEY_9 0", "KEY_LEFTSHIFT 0",
                             "KEY_LEFTSHIFT 1", "KEY_0 1", "KEY_0 0", "KEY_LEFTSHIFT 0",
                             "KEY_2 1", "KEY_2 0"})},
      // ru: Cyrillic on the letter keys
      {"ru", "жЯё", reports({"KEY_SEMICOLON 1", "KEY_SEMICOLON 0", "KEY_LEFTSHIFT 1", "KEY_Z 1",
                             "KEY_Z 0", "KEY_LEFTSHIFT 0", "KEY_GRAVE 1", "KEY_GRAVE 0"})},
      {"ru", "1.", reports({"KEY_1 1", "KEY_1 0", "KEY_SLASH 1", "KEY_SLASH 0"})},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + ": " + c.keys);
    UinputRig rig(c.layout);
    // The rig's default pacing has a pause of zero, and the whole string is out when typeKeys
    // returns, so the transcript can be read without running an event loop.
    EXPECT_TRUE(rig.input->typeKeys(c.keys)) << said(rig.input->typingFailure());
    EXPECT_EQ(rig.device.transcript(), c.transcript);
    EXPECT_FALSE(rig.input->typingFailure()) << said(rig.input->typingFailure());
  }
}

struct RefusedCase {
  const char* layout;
  const char* keys;
  std::string reason;
};

// The string is checked whole before its first key is sent. In "abcж" three letters could be typed
// and in "+(ab€)" Shift could go down, yet nothing may reach the device.
TEST(UinputKeys, AStringWithACharacterTheLayoutLacksSendsNothingAndSaysWhich) {
  const RefusedCase cases[] = {
      {"ru", "a", "the keyboard layout in use, from the test's layout ru, has no key for \"a\" (U+0061)"},
      {"us", "abcж", "the keyboard layout in use, from the test's layout us, has no key for \"ж\" (U+0436)"},
      {"us", "+(ab€)", "has no key for \"€\" (U+20AC)"},
      {"de", "ok 😀", "has no key for \"😀\" (U+1F600)"},
      {"us", "{NOSUCHKEY}", "it is not a valid key string: {NOSUCHKEY} at character 1 is not a key name"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + ": " + c.keys);
    UinputRig rig(c.layout);
    EXPECT_FALSE(rig.input->typeKeys(c.keys));
    EXPECT_EQ(rig.device.transcript(), "");
    EXPECT_NE(said(rig.input->typingFailure()).find(c.reason), std::string::npos)
        << said(rig.input->typingFailure());
    // The next string that the layout can type goes through, and the reason is gone.
    EXPECT_TRUE(rig.input->typeKeys("1"));
    EXPECT_EQ(rig.device.transcript().empty(), false);
    EXPECT_FALSE(rig.input->typingFailure()) << said(rig.input->typingFailure());
  }
}

TEST(UinputKeys, CapsLockLitByTheCompositorIsPutOffAroundTheStringAndOnAgain) {
  UinputRig rig;
  rig.device.light(LED_CAPSL, true);
  EXPECT_TRUE(rig.input->typeKeys("a+b"));
  // Caps Lock is tapped twice, so the lock ends as it was found and the strings below meet it lit
  // again.
  EXPECT_EQ(rig.device.transcript(),
            reports({"KEY_CAPSLOCK 1", "KEY_CAPSLOCK 0", "KEY_A 1", "KEY_A 0", "KEY_LEFTSHIFT 1",
                     "KEY_B 1", "KEY_B 0", "KEY_LEFTSHIFT 0", "KEY_CAPSLOCK 1", "KEY_CAPSLOCK 0"}));
  // Named keys alone are the same under the lock: left as they are.
  EXPECT_TRUE(rig.input->typeKeys("{LEFT}"));
  EXPECT_EQ(rig.device.transcript(), reports({"KEY_LEFT 1", "KEY_LEFT 0"}));
  // A string that works the lock itself is typed under the lock as it stands:
  // Shift gives the small letter, and the key without Shift the capital.
  EXPECT_TRUE(rig.input->typeKeys("aB{CAPSLOCK}"));
  EXPECT_EQ(rig.device.transcript(),
            reports({"KEY_LEFTSHIFT 1", "KEY_A 1", "KEY_A 0", "KEY_LEFTSHIFT 0", "KEY_B 1",
                     "KEY_B 0", "KEY_CAPSLOCK 1", "KEY_CAPSLOCK 0"}));
  // Put out by the compositor: nothing around the string any more.
  rig.device.light(LED_CAPSL, false);
  EXPECT_TRUE(rig.input->typeKeys("aB"));
  EXPECT_EQ(rig.device.transcript(), reports({"KEY_A 1", "KEY_A 0", "KEY_LEFTSHIFT 1", "KEY_B 1",
                                              "KEY_B 0", "KEY_LEFTSHIFT 0"}));
}

TEST(UinputKeys, ALongStringGoesOutInBurstsWithAPauseAfterEachAndAShortOneAtOnce) {
  std::vector<std::pair<long long, std::chrono::microseconds>> pauses;  // events before, length
  UinputStandIn* device = nullptr;
  platform::UinputPacing pacing;  // the program's own burst and pause
  // Takes the place of the real wait: it notes the moment and returns at once, so the string is
  // typed to its end within the call. It captures by reference, so what it uses is declared before
  // the rig and outlives it.
  pacing.wait = [&](std::chrono::microseconds length) { pauses.emplace_back(device->eventsWritten(), length); };
  UinputRig rig("us", pacing);
  device = &rig.device;

  EXPECT_TRUE(rig.input->typeKeys("abcdefghijklmno"));  // 15 taps: 60 events
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(rig.device.eventsWritten(), 60);

  // 40 taps of 4 events: pauses after 64 and 128, then the last 32 go out with none after them.
  EXPECT_TRUE(rig.input->typeKeys(std::string(40, 'x')));  // 160 events
  ASSERT_EQ(pauses.size(), 2u);
  // The burst is counted from the start of each string: the first pause comes at 60 + 64 = 124
  // events in all, not at 64.
  EXPECT_EQ(pauses[0], std::make_pair(60LL + 64, std::chrono::microseconds(8000)));
  EXPECT_EQ(pauses[1].first, 60 + 128);
  EXPECT_EQ(rig.device.eventsWritten(), 60 + 160);
}

TEST(UinputKeys, AWriteThatFailsMidStringLetsGoOfWhatIsHeldAndSaysWhy) {
  UinputRig rig;
  // The first argument is the number of writes let through before the one that fails. Later writes
  // work again, which is what lets the releases out.
  rig.device.failOneWrite(2, EIO);  // Shift goes down (key, report), then X fails
  EXPECT_FALSE(rig.input->typeKeys("+xy"));
  // X is released though its press never arrived: a key counts as held from the attempt on. X
  // comes up before Shift, and y is never tried.
  EXPECT_EQ(rig.device.transcript(), reports({"KEY_LEFTSHIFT 1", "KEY_X 0", "KEY_LEFTSHIFT 0"}));
  EXPECT_EQ(said(rig.input->typingFailure()), "the virtual input device stopped taking events: Input/output error");

  rig.device.failWrites(ENODEV);
  EXPECT_FALSE(rig.input->typeKeys("x"));
  EXPECT_EQ(said(rig.input->typingFailure()), "the virtual input device stopped taking events: No such device");
}

TEST(UinputKeys, ALongStringIsTypedFromTheEventLoopAfterTheCallReturns) {
  UinputRig rig("us", platform::UinputPacing{});  // the program's own bursts and pauses
  // True means the string was accepted; a failure later on shows in typingFailure().
  ASSERT_TRUE(rig.input->typeKeys(kLongShiftedString));
  // Back at once with the first burst sent: the rest goes while the loop runs.
  EXPECT_TRUE(rig.input->typing());
  EXPECT_LT(rig.device.eventsWritten(), kLongShiftedEvents);
  // A string asked for meanwhile waits for the one before it.
  EXPECT_TRUE(rig.input->typeKeys("a"));
  // Runs the event loop until the queue is empty. The 20 seconds are a limit for a slow machine;
  // the string needs about 125 pauses of 8 ms, one second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.input->typing(); }, 20000)) << "typing never ended";
  const std::string transcript = rig.device.transcript();
  EXPECT_EQ(rig.device.eventsWritten(), kLongShiftedEvents + 4);
  EXPECT_EQ(leftDown(transcript), "");
  // Shift must be up before a goes down, or the second string would come out as a capital.
  EXPECT_TRUE(transcript.ends_with(reports({"KEY_X 0", "KEY_LEFTSHIFT 0", "KEY_A 1", "KEY_A 0"}))) << transcript;
}

struct StopCase {
  const char* what;
  // Takes the owning pointer by reference, since one of the stops destroys the injector through
  // it.
  std::function<void(std::unique_ptr<platform::InputInjector>&)> stop;
  bool buttonStaysDown;  // the left button, held apart from the string
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class StoppedTyping : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedTyping, LetsGoOfTheStringsKeysPutsTheLockBackAndSendsNothingMore) {
  const StopCase& c = GetParam();
  UinputRig rig("us", platform::UinputPacing{});
  // Lit before the string, so typing starts by tapping Caps Lock and a stop owes a second tap.
  rig.device.light(LED_CAPSL, true);
  ASSERT_TRUE(rig.input->press(MouseButton::Left));
  ASSERT_TRUE(rig.input->typeKeys(kLongShiftedString));
  // Stopped in the middle, with Shift held and Caps Lock put out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.device.eventsWritten() > 2000; }, 20000));
  // Were the string already done, the checks after the stop would prove nothing.
  ASSERT_TRUE(rig.input->typing());
  c.stop(rig.input);
  // The stop has to be complete when it returns: no event loop runs between it and these checks.
  // After reset() there is no injector to ask.
  EXPECT_TRUE(!rig.input || !rig.input->typing());
  std::string transcript = rig.device.transcript();
  // The transcript runs from the button press on, and leftDown also reports an odd number of Caps
  // Lock presses, so a lock not put back fails here too.
  EXPECT_EQ(leftDown(transcript), c.buttonStaysDown ? "BTN_LEFT; " : "");
  EXPECT_LT(rig.device.eventsWritten(), kLongShiftedEvents);
  if (!rig.input) return;
  // The next string is the next thing on the device: none of the old one follows.
  ASSERT_TRUE(rig.input->typeKeys("{LEFT}"));
  EXPECT_FALSE(rig.input->typing());
  EXPECT_EQ(rig.device.transcript(), reports({"KEY_LEFT 1", "KEY_LEFT 0"}));
}

// cancelTyping() ends the string alone and keeps the button down; releaseAll() and the destructor
// let go of both.
const StopCase kStopCases[] = {
    {"typing cancelled", [](auto& input) { input->cancelTyping(); }, true},
    {"everything released", [](auto& input) { input->releaseAll(); }, false},
    {"the injector gone", [](auto& input) { input.reset(); }, false},
};

INSTANTIATE_TEST_SUITE_P(Stops, StoppedTyping, ::testing::ValuesIn(kStopCases),
                         [](const auto& row) { return caseName(row.param.what); });

TEST(UinputKeys, AWriteThatFailsWhileTheLoopTypesEndsTheQueueAndLetsGoOfWhatIsHeld) {
  UinputRig rig("us", platform::UinputPacing{});
  ASSERT_TRUE(rig.input->typeKeys(kLongShiftedString));
  ASSERT_TRUE(rig.input->typeKeys("abc"));
  ASSERT_TRUE(rig.input->typing());
  // Armed after typeKeys has sent its first burst, so the fault falls in a slice typed by the
  // loop. The first string has 8,004 events, so write 1,000 lies well within it while "abc" is
  // still waiting.
  rig.device.failOneWrite(1000, EIO);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.input->typing(); }, 20000)) << "typing never ended";
  EXPECT_EQ(said(rig.input->typingFailure()), "the virtual input device stopped taking events: Input/output error");
  const std::string transcript = rig.device.transcript();
  EXPECT_EQ(leftDown(transcript), "");
  // KEY_A can come from "abc" alone, as the first string uses x and Shift.
  EXPECT_EQ(transcript.find("KEY_A"), std::string::npos) << "the string after the failed one was typed";
}

}  // namespace
}  // namespace vornic::testing
