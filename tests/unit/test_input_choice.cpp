// Which injection backend each session gets, and what the user is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/input/input_choice.h"
#include "support/failure_words.h"

namespace vornic::platform {
namespace {

using State = UinputAccess::State;
using vornic::testing::said;

struct ChoiceCase {
  const char* what;
  // In order: Qt platform, session type, whether there is a Wayland display, whether there is an X
  // display, and the value of VORNIC_INPUT.
  SessionFacts session;
  UinputAccess uinput;
  InputBackend backend;
  // Texts the notice (for XTest or uinput) or the reason (for None) must contain;
  // an empty list means there is nothing to tell.
  std::vector<std::string> told;
};

SessionFacts x11() { return {"xcb", "x11", false, true, ""}; }
// XWayland shows up here simply as an X display being present beside the Wayland one.
SessionFacts wayland(bool xwayland) { return {"wayland", "wayland", true, xwayland, ""}; }
// Works on its own copy, so a row can force a backend on any set of facts without changing the
// original.
SessionFacts forced(SessionFacts facts, const char* value) {
  facts.forced = value;
  return facts;
}

const UinputAccess kWritable{State::Writable, ""};
const UinputAccess kMissing{State::Missing, "No such file or directory"};
const UinputAccess kDenied{State::Denied, "Permission denied"};
// The one state whose error text the rows expect in the message; for missing and denied they
// expect the fixed advice below.
const UinputAccess kBroken{State::Failed, "Input/output error"};

// This and the next text are fragments without their subject: the rows put "/dev/uinput " in
// front, and the match is by substring, so the message may go on after them.
const std::string kDeniedFix = "exists but you may not write to it: install the udev rule 70-vornic-uinput.rules";
const std::string kMissingFix = "does not exist: load the kernel module with \"sudo modprobe uinput\" (or \"su - -c 'modprobe uinput'\"";
// Also serves as a marker: the test looks for this exact string in a row's list to decide what
// noticeNamesXwayland must be. A row that expects it has to list it as an element of its own, not
// joined to other text.
const std::string kOnlyX11 = "Only X11 windows receive Vornic's pointer and keys";

// Must come after the strings above, since they are copied in while the file's globals are
// initialized in order. A forced backend that cannot work gives None with no fallback, even where
// XWayland is there. A value not understood, which includes "XTEST" in capitals, leaves the choice
// to the session and is mentioned in the notice or the reason.
const ChoiceCase kCases[] = {
    {"X11 session, uinput writable: XTest as always", x11(), kWritable, InputBackend::XTest, {}},
    {"X11 session, no uinput", x11(), kMissing, InputBackend::XTest, {}},
    {"X11 session told by its platform alone", {"xcb", "", false, true, ""}, kDenied, InputBackend::XTest, {}},
    {"Wayland, uinput writable", wayland(true), kWritable, InputBackend::Uinput, {}},
    {"Wayland without XWayland, uinput writable", wayland(false), kWritable, InputBackend::Uinput, {}},
    {"Wayland, Qt on XWayland, uinput writable", {"xcb", "wayland", true, true, ""}, kWritable,
     InputBackend::Uinput, {}},
    {"Wayland display without a session type", {"xcb", "", true, true, ""}, kWritable,
     InputBackend::Uinput, {}},
    {"Wayland, uinput denied: XWayland, with the fix", wayland(true), kDenied, InputBackend::XTest,
     {kOnlyX11, "/dev/uinput " + kDeniedFix}},
    {"Wayland, uinput missing: XWayland, with the fix", wayland(true), kMissing, InputBackend::XTest,
     {kOnlyX11, "/dev/uinput " + kMissingFix}},
    {"Wayland, uinput broken: XWayland, with the error", wayland(true), kBroken, InputBackend::XTest,
     {kOnlyX11, "/dev/uinput cannot be used: Input/output error."}},
    {"Wayland without XWayland, uinput denied: nothing", wayland(false), kDenied, InputBackend::None,
     {"without XWayland", "/dev/uinput " + kDeniedFix}},
    {"Wayland without XWayland, uinput missing: nothing", wayland(false), kMissing, InputBackend::None,
     {"/dev/uinput " + kMissingFix}},
    {"offscreen: nothing to inject into", {"offscreen", "", false, false, ""}, kWritable,
     InputBackend::None, {"this display (offscreen) is not a desktop"}},
    {"console session with an unknown platform", {"eglfs", "tty", false, false, ""}, kWritable,
     InputBackend::None, {"this display (eglfs) offers no way to inject input"}},
    {"forced uinput in an X11 session", forced(x11(), "uinput"), kWritable, InputBackend::Uinput, {}},
    {"forced uinput on offscreen (tests)", forced({"offscreen", "", false, false, ""}, "uinput"),
     kWritable, InputBackend::Uinput, {}},
    {"forced uinput, but denied: no fallback", forced(wayland(true), "uinput"), kDenied,
     InputBackend::None, {"VORNIC_INPUT=uinput asks for the virtual input device, but /dev/uinput " + kDeniedFix}},
    {"forced xtest in a Wayland session, uinput writable", forced(wayland(true), "xtest"), kWritable,
     InputBackend::XTest, {}},
    {"forced xtest without an X display", forced(wayland(false), "xtest"), kWritable,
     InputBackend::None, {"VORNIC_INPUT=xtest asks for the X server, but DISPLAY is not set"}},
    {"a value not understood: chosen as without it, and said", forced(wayland(true), "evdev"),
     kWritable, InputBackend::Uinput, {"VORNIC_INPUT=evdev is not understood (it takes xtest or uinput)"}},
    {"a value not understood where nothing works", forced(wayland(false), "XTEST"), kDenied,
     InputBackend::None, {"VORNIC_INPUT=XTEST is not understood", "/dev/uinput " + kDeniedFix}},
};

TEST(InputBackendChoice, EachSessionAndDeviceStateGetsItsBackendAndMessage) {
  for (const ChoiceCase& c : kCases) {
    // All rows share one test, so this is what names the failing row.
    SCOPED_TRACE(c.what);
    const BackendChoice choice = chooseInputBackend(c.session, c.uinput);
    EXPECT_EQ(choice.backend, c.backend);
    // The text sits in a different field depending on the outcome: whyNone when there is no
    // backend, notice when there is one.
    const std::string told = said(c.backend == InputBackend::None ? choice.whyNone : choice.notice);
    // An empty list would make the loop below pass on any text, so silence is checked on its own.
    if (c.told.empty()) {
      EXPECT_EQ(told, "");
    }
    for (const std::string& part : c.told) EXPECT_NE(told.find(part), std::string::npos) << told;
    // Where the notice is to say that only X11 windows are reached, the choice
    // says so as a fact too, and nowhere else.
    const bool toldOnlyX11 = std::find(c.told.begin(), c.told.end(), kOnlyX11) != c.told.end();
    EXPECT_EQ(choice.noticeNamesXwayland, toldOnlyX11);
    // A reason for having no backend must not appear beside a working one.
    if (c.backend != InputBackend::None) {
      EXPECT_TRUE(choice.whyNone.empty()) << said(choice.whyNone);
    }
    // Where the device is not looked at, its state changes nothing.
    if (!choiceNeedsUinput(c.session)) {
      // Ties the two functions together: where choiceNeedsUinput says no, a caller may pass any
      // device state. For the plain X11 session all four must give XTest with the same texts.
      for (const UinputAccess& other : {kWritable, kMissing, kDenied, kBroken}) {
        const BackendChoice alike = chooseInputBackend(c.session, other);
        EXPECT_EQ(alike.backend, choice.backend);
        EXPECT_EQ(alike.notice, choice.notice);
        EXPECT_EQ(alike.whyNone, choice.whyNone);
      }
    }
  }
}

TEST(InputBackendChoice, TheDeviceIsLookedAtOnlyWhereTheChoiceDependsOnIt) {
  EXPECT_FALSE(choiceNeedsUinput(x11()));
  // The offscreen platform outweighs the Wayland facts beside it: there is no desktop to inject
  // into, whatever the device allows.
  EXPECT_FALSE(choiceNeedsUinput({"offscreen", "wayland", true, false, ""}));
  EXPECT_FALSE(choiceNeedsUinput(forced(wayland(true), "xtest")));
  EXPECT_TRUE(choiceNeedsUinput(wayland(false)));
  EXPECT_TRUE(choiceNeedsUinput({"xcb", "wayland", true, true, ""}));
  // Forcing uinput makes the device matter even in an X11 session, which otherwise ignores it.
  EXPECT_TRUE(choiceNeedsUinput(forced(x11(), "uinput")));
  // A value not understood falls back to the session's own rule, and for Wayland that depends on
  // the device.
  EXPECT_TRUE(choiceNeedsUinput(forced(wayland(true), "evdev")));
}

}  // namespace
}  // namespace vornic::platform
