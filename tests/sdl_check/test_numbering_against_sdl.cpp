// The numbering of buttons, axes and hats, and the values read, held against what
// SDL 2.26 itself reports for the same stand-in node through its evdev path: the
// numbers saved with this program were SDL's, and must keep naming the same
// buttons. SDL runs here only as the expected column; the program does not use it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "platform/controller/axis_mapping.h"
#include "platform/controller/evdev/evdev_joystick.h"
#include "platform/controller/evdev/evdev_layout.h"
#include "support/case_names.h"
#include "support/evdev_devices.h"
#include "support/evdev_stand_in.h"

// SDL's start opens D-Bus; with no session bus libdbus leaks one read buffer of
// its own, which is no fault of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace vornic::testing {
namespace {

using platform::evdev::AbsoluteAxis;

// What one reader reports of a device, index by index.
struct Seen {
  bool listed = false;
  std::vector<int> axes;
  std::vector<int> hats;
  std::vector<int> buttons;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  auto list = [&os](const char* what, const std::vector<int>& values) {
    os << ' ' << what << " [";
    for (int v : values) os << ' ' << v;
    os << " ]";
  };
  os << (s.listed ? "listed" : "not listed");
  list("axes", s.axes);
  list("hats", s.hats);
  list("buttons", s.buttons);
  return os;
}

Seen seenBySdl(const std::string& path) {
  ::setenv("SDL_JOYSTICK_DEVICE", path.c_str(), 1);
  // Its evdev path, as on a desktop where hidraw is closed to the user.
  ::setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Seen seen;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    ADD_FAILURE() << SDL_GetError();
    return seen;
  }
  if (SDL_NumJoysticks() > 0) {
    if (SDL_Joystick* joystick = SDL_JoystickOpen(0)) {
      seen.listed = true;
      for (int i = 0; i < SDL_JoystickNumAxes(joystick); ++i) seen.axes.push_back(SDL_JoystickGetAxis(joystick, i));
      for (int i = 0; i < SDL_JoystickNumHats(joystick); ++i) seen.hats.push_back(SDL_JoystickGetHat(joystick, i));
      for (int i = 0; i < SDL_JoystickNumButtons(joystick); ++i) {
        seen.buttons.push_back(SDL_JoystickGetButton(joystick, i));
      }
      SDL_JoystickClose(joystick);
    }
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  return seen;
}

Seen seenByUs(const EvdevDevice& device, const std::vector<NodeEvent>& state) {
  using namespace platform::evdev;
  Capabilities caps = device.capabilities();
  std::array<bool, kKeyCodes> pressed{};
  for (const NodeEvent& e : state) {
    if (e.type == EV_ABS) caps.absolute[e.code].value = e.value;
    if (e.type == EV_KEY) pressed[e.code] = e.value != 0;
  }
  Seen seen;
  seen.listed = isController(caps);
  if (!seen.listed) return seen;
  const Layout layout = layoutOf(caps);
  ReadingState reading(layout);
  reading.reset(caps, pressed);
  for (std::size_t i = 0; i < layout.axisCodes.size(); ++i) seen.axes.push_back(reading.axis(static_cast<int>(i)));
  for (int i = 0; i < layout.hatCount; ++i) seen.hats.push_back(reading.hat(i));
  for (std::size_t i = 0; i < layout.buttonCodes.size(); ++i) {
    // Past the 32 that a reading has bits for, a button is numbered but never read.
    seen.buttons.push_back(i < 32 ? ((reading.buttons() >> i) & 1u) : (pressed[layout.buttonCodes[i]] ? 1 : 0));
  }
  return seen;
}

struct SdlCase {
  const char* what;
  EvdevDevice device;
  std::vector<NodeEvent> state;  // the device's state when it is opened
};
void PrintTo(const SdlCase& c, std::ostream* os) { *os << c.what; }

// Every axis at lowest, a third of the way up and at its highest, and the first,
// a middle and the last button pressed.
std::vector<std::vector<NodeEvent>> statesOf(const EvdevDevice& device) {
  std::vector<std::vector<NodeEvent>> states(4);
  for (const auto& [code, range] : device.axes) {
    const std::int32_t third = range.minimum + (range.maximum - range.minimum) / 3;
    states[1].push_back({EV_ABS, code, range.minimum});
    states[2].push_back({EV_ABS, code, third});
    states[3].push_back({EV_ABS, code, range.maximum});
  }
  std::vector<std::uint16_t> keys = device.keys;
  std::sort(keys.begin(), keys.end());
  if (!keys.empty()) {
    states[1].push_back({EV_KEY, keys.front(), 1});
    states[2].push_back({EV_KEY, keys[keys.size() / 2], 1});
    states[3].push_back({EV_KEY, keys.back(), 1});
  }
  return states;
}

std::vector<SdlCase> cases() {
  std::vector<SdlCase> all;
  for (const EvdevDevice& device : shapes::all()) {
    // Gas and brake beside two digital hats: SDL 2.26 reads past its hat table
    // there and drops them (mended in SDL 2.30); they stay axes here, after the
    // ones SDL numbers too, so no saved code moves. Held apart below.
    if (device.name == shapes::twoHats().name) continue;
    const auto states = statesOf(device);
    const char* names[] = {"at rest", "at the lowest", "a third up", "at the highest"};
    for (std::size_t i = 0; i < states.size(); ++i) {
      static std::vector<std::string> whats;  // the cases' names outlive them
      whats.push_back(std::string(device.what) + ", " + names[i]);
      all.push_back({whats.back().c_str(), device, states[i]});
    }
  }
  return all;
}

class NumberingAgainstSdl : public ::testing::TestWithParam<SdlCase> {};

TEST_P(NumberingAgainstSdl, SdlAndWeNumberAndReadTheNodeAlike) {
  const SdlCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EvdevStandInNode node(c.device, folder.path().toStdString());
  node.report(c.state);  // nobody has it open yet: only its state changes
  const Seen sdl = seenBySdl(node.path());
  EXPECT_EQ(seenByUs(c.device, c.state), sdl);

  // And the service itself, reading the node, gives what SDL's numbers give.
  if (!sdl.listed) return;
  auto service = platform::makeEvdevJoystickService({folder.path().toStdString()});
  ASSERT_NE(service, nullptr);
  platform::axis::RawReading raw;
  raw.numAxes = static_cast<int>(std::min<std::size_t>(sdl.axes.size(), 3));
  for (int i = 0; i < raw.numAxes; ++i) raw.axes[i] = static_cast<std::int16_t>(sdl.axes[static_cast<std::size_t>(i)]);
  for (int hat : sdl.hats) raw.hats |= static_cast<std::uint8_t>(hat);
  for (std::size_t i = 0; i < sdl.buttons.size(); ++i) {
    if (sdl.buttons[i] != 0) raw.buttons |= platform::axis::buttonBit(static_cast<int>(i));
  }
  platform::ControllerReading expected = platform::axis::mapReading(raw);
  // The second stick is the device's ABS_RX and ABS_RY, wherever SDL numbers
  // them: after the device's axes below them (no hat code lies below).
  const auto secondStick = [&](std::uint16_t code) {
    const auto& axes = c.device.axes;
    if (std::none_of(axes.begin(), axes.end(), [code](const auto& a) { return a.first == code; })) return platform::kAxisCentre;
    const auto index = static_cast<std::size_t>(
        std::count_if(axes.begin(), axes.end(), [code](const auto& a) { return a.first < code; }));
    return index < sdl.axes.size() ? platform::axis::mapAxis(static_cast<std::int16_t>(sdl.axes[index])) : platform::kAxisCentre;
  };
  expected.rx = secondStick(ABS_RX);
  expected.ry = secondStick(ABS_RY);
  platform::ControllerReading ours{};
  ASSERT_EQ(service->read(0, ours), platform::ReadStatus::Ok);
  EXPECT_EQ(ours, expected);
  ASSERT_TRUE(service->info(0).has_value());
  EXPECT_EQ(service->info(0)->buttonCount, std::min<int>(static_cast<int>(sdl.buttons.size()), 32));
}

INSTANTIATE_TEST_SUITE_P(Shapes, NumberingAgainstSdl, ::testing::ValuesIn(cases()), NamedByWhat{});

TEST(NumberingAgainstSdl, GasAndBrakeBesideTwoHatsStayAxesWhereSdlDropsThem) {
  const EvdevDevice wheel = shapes::twoHats();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::vector<NodeEvent> state{{EV_ABS, ABS_X, 255}, {EV_ABS, ABS_Y, 0}, {EV_ABS, ABS_HAT0X, 1},
                                     {EV_ABS, ABS_HAT1Y, -1}, {EV_KEY, BTN_THUMB, 1}};
  EvdevStandInNode node(wheel, folder.path().toStdString());
  node.report(state);
  const Seen sdl = seenBySdl(node.path());
  const Seen ours = seenByUs(wheel, state);
  ASSERT_TRUE(sdl.listed);
  // Every number SDL gives is the same here; ours has gas and brake after them.
  EXPECT_EQ(ours.hats, sdl.hats);
  EXPECT_EQ(ours.buttons, sdl.buttons);
  ASSERT_EQ(ours.axes.size(), sdl.axes.size() + 2);
  EXPECT_EQ(std::vector<int>(ours.axes.begin(), ours.axes.begin() + static_cast<long>(sdl.axes.size())), sdl.axes);
}

}  // namespace
}  // namespace vornic::testing
