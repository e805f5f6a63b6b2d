// Putting the backend choice into effect: what the program ends up with when the
// virtual input device is refused on the way.
#include <gtest/gtest.h>
#include <linux/uinput.h>

#include <cerrno>

#include "platform/input/input_choice.h"
#include "support/failure_words.h"
#include "support/uinput_standin.h"

namespace vornic::testing {
namespace {

// Supplies the keymap together with the words that describe where it came from. A keymap that does
// not compile is recorded as a test failure and handed on as null, so the failed result is never
// dereferenced.
platform::SessionKeymap usKeymap() {
  auto keymap = platform::compileKeymap({});
  if (!keymap) ADD_FAILURE() << said(keymap.failure());
  return {keymap ? std::move(*keymap) : nullptr, "the default layout (us)"};
}

struct SetupCase {
  const char* what;
  platform::SessionFacts session;
  int createError;                      // 0: the kernel creates the device
  platform::UinputAccess::State access; // what opening /dev/uinput gives
  bool available;
  std::string reason;                   // part of what the user is told
};

TEST(InputSetup, AVirtualDeviceRefusedAfterOpeningFallsBackAsTheChoiceSays) {
  using State = platform::UinputAccess::State;
  const platform::SessionFacts waylandOnly{"wayland", "wayland", true, false, ""};
  const platform::SessionFacts forcedUinput{"offscreen", "", false, false, "uinput"};
  const SetupCase cases[] = {
      {"Wayland without XWayland, device created", waylandOnly, 0, State::Writable, true, ""},
      {"Wayland without XWayland, creation refused", waylandOnly, ENOMEM, State::Writable, false,
       "/dev/uinput cannot be used: the kernel refused to create the virtual input device "
       "(Cannot allocate memory)."},
      {"forced uinput, creation refused", forcedUinput, EINVAL, State::Writable, false,
       "VORNIC_INPUT=uinput asks for the virtual input device, but /dev/uinput cannot be used: "
       "the kernel refused to create the virtual input device (Invalid argument)."},
      {"Wayland without XWayland, not allowed to open", waylandOnly, 0, State::Denied, false,
       "/dev/uinput exists but you may not write to it: install the udev rule 70-vornic-uinput.rules"},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.what);
    UinputStandIn device;
    if (c.createError != 0) device.failRequest(UI_DEV_CREATE, c.createError);
    auto input = platform::makeInputInjectorFor(
        c.session,
        [&] {
          if (c.access == State::Writable) return device.open();
          return platform::UinputOpen{platform::UniqueFd(), {c.access, "Permission denied"}};
        },
        usKeymap);
    EXPECT_EQ(input->available(), c.available);
    // In these rows the injector is available exactly when the device was created, so one expected
    // value serves both checks. An injector that claimed to work after ENOMEM would fail the line
    // above.
    EXPECT_EQ(device.created(), c.available);
    const std::string told = said(input->whyUnavailable());
    // The reason is looked for as a part of the message, so a row may stop early, as the one that
    // ends at the rule's file name does.
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
  }
}

}  // namespace
}  // namespace vornic::testing
