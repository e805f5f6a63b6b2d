// The real window with the real backends as the program builds them when
// VORNIC_INPUT=uinput: a stand-in evdev pad on one side, the uinput injector on the
// other, writing to the stand-in for /dev/uinput instead of the kernel.
#include <QtTest/QTest>
#include <cstdlib>

#include "app/main_window.h"
#include "e2e/e2e_support.h"
#include "platform/input/input_choice.h"
#include "platform/controller/joystick.h"
#include "support/failure_words.h"
#include "support/doubles.h"
#include "support/uinput_standin.h"
#include "support/virtual_pad.h"
#include "support/timer_ticks.h"
#include "support/wait_bound.h"
#include "uinput/uinput_rig.h"
#include "support/case_names.h"

namespace vornic::testing {
namespace {

class UinputWindow : public ::testing::Test {
 protected:
  UinputStandIn device;
  std::unique_ptr<platform::JoystickService> joystick;
  std::unique_ptr<platform::InputInjector> input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  WaitBound waitBound;
  std::unique_ptr<app::MainWindow> form;
  std::string events;  // everything the device received so far

  // The session as the environment describes it, with VORNIC_INPUT as given.
  void start(const char* vornicInput, const char* guiPlatform = "offscreen") {
    setenv("VORNIC_INPUT", vornicInput, 1);
    const platform::SessionFacts session = platform::sessionFactsFromEnvironment(guiPlatform);
    unsetenv("VORNIC_INPUT");
    joystick = platform::makeJoystickService();
    input = platform::makeInputInjectorFor(
        session, [this] { return device.open(); },
        [] {
          auto keymap = platform::compileKeymap({"", "", "de", "", ""});
          return platform::SessionKeymap{keymap ? std::move(*keymap) : nullptr, "a test layout (de)"};
        });
    ASSERT_TRUE(input->available()) << said(input->whyUnavailable());
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{*joystick, *input, dialogs, settings});
    dialogs.outOfAnswers = [this] { form->requestStop(); };
    waitBound.start([this] {
      if (form) form->requestStop();
    });
    form->onLoad();
  }

  // Takes in what arrived and says whether it ends with these events.
  bool received(const std::string& tail) {
    const std::string more = device.transcript();
    if (!more.empty()) events += (events.empty() ? "" : "; ") + more;
    return events.size() >= tail.size() && events.compare(events.size() - tail.size(), tail.size(), tail) == 0;
  }

  void TearDown() override {
    if (form) form->close();
    form.reset();
    input.reset();
  }
};

TEST_F(UinputWindow, TheStickMovesThePointerAndAButtonHoldsAMouseButtonThroughTheDevice) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok()) << padFailure();
  start("uinput");
  ASSERT_TRUE(device.created());
  form->controls().rightThreshold->setText("65535");  // right
  form->controls().upThreshold->setText("0");      // up
  form->controls().activateMouse->setChecked(true);
  form->controls().stepSizeSpin->setValue(7);
  form->controls().activateVornic->click();
  EXPECT_TRUE(dialogs.messages.empty());

  Scenario user;
  user.then("the stick pushed right", user.after(20), [&] { pad.axis(0, 32767); })
      .then("moved right by the step", [&] { return received("REL_X 7, SYN"); }, [&] { pad.centre(); })
      .then("a pause", user.after(50), [&] { pad.axis(1, -32768); })
      .then("moved up by the step", [&] { return received("REL_Y -7, SYN"); }, [&] { pad.centre(); })
      .then("a pause", user.after(50), [&] { pad.button(0, true); })
      .then("the left button down", [&] { return received("BTN_LEFT 1, SYN"); })
      .then("held a while", user.after(50), [&] { pad.button(0, false); })
      .then("the left button up", [&] { return received("BTN_LEFT 0, SYN"); });
  user.run(*form);
  // Once per deflection: one move each, nothing between.
  EXPECT_EQ(events, "REL_X 7, SYN; REL_Y -7, SYN; BTN_LEFT 1, SYN; BTN_LEFT 0, SYN");
}

TEST_F(UinputWindow, AKeyListEntryIsTypedWithTheLayoutsKeysAndAHeldButtonIsLetGoAtTheEnd) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start("uinput");
  form->keyList().append("z@", 8);  // button 3; under de: the y key, AltGr+Q
  form->controls().activateKeyboard->setChecked(true);
  form->controls().activateMouse->setChecked(true);
  form->controls().activateVornic->click();

  Scenario user;
  user.then("button 3 pressed", user.after(20), [&] { pad.button(3, true); })
      .then("the entry typed", [&] { return received("KEY_RIGHTALT 0, SYN"); })
      .then("held a while", user.after(50), [&] { pad.button(3, false); })
      .then("released", user.after(30), [&] { pad.button(1, true); })  // the middle button's code, 2
      .then("the middle button down", [&] { return received("BTN_MIDDLE 1, SYN"); },
            [&] { form->close(); });  // the program stops with the button held
  user.run(*form);
  form.reset();
  input.reset();
  // Nothing stays pressed.
  received("");
  EXPECT_EQ(events, "KEY_Y 1, SYN; KEY_Y 0, SYN; KEY_RIGHTALT 1, SYN; KEY_Q 1, SYN; KEY_Q 0, SYN; "
                    "KEY_RIGHTALT 0, SYN; BTN_MIDDLE 1, SYN; BTN_MIDDLE 0, SYN");
  EXPECT_TRUE(device.destroyed());
}

TEST_F(UinputWindow, UnpluggingTheControllerWhileAButtonIsHeldLetsGoOfIt) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start("uinput");
  form->controls().activateMouse->setChecked(true);
  form->controls().activateVornic->click();

  Scenario user;
  user.then("the button pressed", user.after(20), [&] { pad.button(2, true); })  // code 4: right
      .then("the right button down", [&] { return received("BTN_RIGHT 1, SYN"); }, [&] { pad.unplug(); })
      .then("the right button up", [&] { return received("BTN_RIGHT 0, SYN"); });
  user.run(*form);
  EXPECT_EQ(events, "BTN_RIGHT 1, SYN; BTN_RIGHT 0, SYN");
}

TEST_F(UinputWindow, MouseWarpSaysOnceThatThePointerCannotBePlacedAndNothingElseBreaks) {
  start("uinput");
  form->controls().mouseWarp->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], app::MainWindow::kPointerPlacementNotice);
  ASSERT_TRUE(waitForTicks(*form->controls().edgeWarpTimer, 2));  // two ticks of the warp find no pointer and do nothing
  form->controls().mouseWarp->click();
  form->controls().mouseWarp->click();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(received(""));
  EXPECT_EQ(events, "");
}

TEST_F(UinputWindow, AnOverrideNotUnderstoodIsSaidOnceWhenEmulationIsSwitchedOn) {
  VirtualPad pad("Pad");  // so that the only notice is the one about the override
  ASSERT_TRUE(pad.ok());
  start("evdev", "wayland");
  EXPECT_TRUE(device.created());  // a Wayland session with the device at hand: uinput
  EXPECT_TRUE(dialogs.messages.empty());
  form->controls().activateVornic->click();
  form->controls().activateVornic->click();
  form->controls().activateVornic->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].startsWith(
      "VORNIC_INPUT=evdev is not understood (it takes xtest or uinput); Vornic chose by itself."))
      << dialogs.messages[0].toStdString();
}

// How typing under the device ends when the user stops it in the middle.
struct WindowStop {
  const char* what;
  std::function<void(app::MainWindow&)> stop;
};

void PrintTo(const WindowStop& c, std::ostream* os) { *os << c.what; }

class UinputWindowStopped : public UinputWindow, public ::testing::WithParamInterface<WindowStop> {};

TEST_P(UinputWindowStopped, TheWindowAnswersWhileALongEntryIsTypedAndTheStopLetsGoOfEverything) {
  VirtualPad pad("Pad");
  ASSERT_TRUE(pad.ok());
  start("uinput");
  // Several seconds of typing at the device's pace, Shift held throughout.
  form->keyList().append(QString::fromStdString("+(" + std::string(6000, 'x') + ")"), 8);  // button 3
  form->controls().activateKeyboard->setChecked(true);
  form->controls().activateVornic->click();

  Scenario user;
  user.then("button 3 pressed", user.after(20), [&] { pad.button(3, true); })
      .then("typing under way", [&] { return input->typing() && received("KEY_X 1, SYN"); },
            [&] { pad.button(3, false); });
  user.run(*form);
  ASSERT_TRUE(input->typing());
  // The window's thread is free between slices: a timer on it fires meanwhile
  // (the polls themselves sleep, the controller being at rest and its changes
  // announced).
  QTimer onTheWindowsThread;
  onTheWindowsThread.setObjectName(QStringLiteral("onTheWindowsThread"));
  onTheWindowsThread.start(1);
  ASSERT_TRUE(waitForTicks(onTheWindowsThread, 5));
  ASSERT_TRUE(input->typing()) << "the entry was typed before the window's thread could run a timer";
  GetParam().stop(*form);
  EXPECT_FALSE(input->typing());
  received("");
  EXPECT_EQ(leftDown(events), "");
  std::size_t typed = 0;
  for (std::size_t at = events.find("KEY_X 1"); at != std::string::npos; at = events.find("KEY_X 1", at + 1)) ++typed;
  EXPECT_LT(typed, 6000u) << "the whole entry was typed";
}

const WindowStop kWindowStops[] = {
    {"switched off", [](app::MainWindow& form) { form.controls().activateVornic->click(); }},
    {"Exit", [](app::MainWindow& form) { form.controls().exitButton->click(); }},
    // What a stop signal does too.
    {"the window closed", [](app::MainWindow& form) { form.close(); }},
};

INSTANTIATE_TEST_SUITE_P(Stops, UinputWindowStopped, ::testing::ValuesIn(kWindowStops),
                         [](const auto& row) { return caseName(row.param.what); });

}  // namespace
}  // namespace vornic::testing
