// The SDL joystick service against SDL's own virtual controllers: what the
// program sees through a read and a name query, hot-plug included.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controller/axis_mapping.h"
#include "platform/controller/sdl/joystick_sdl.h"

// SDL's start opens D-Bus; with no session bus (as under Xvfb) libdbus leaks
// one read buffer of its own, which is no fault of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace vornic::platform {
namespace {

constexpr std::uint32_t C = kAxisCentre;

struct Pad {
  std::string name;
  std::uint16_t axes = 3;
  std::uint16_t buttons = 12;
  std::uint16_t hats = 1;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

class SdlJoystick : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Controllers of this machine, if any, come before the virtual ones.
    base_ = static_cast<std::uint32_t>(SDL_NumJoysticks());
  }

  void TearDown() override {
    service_.reset();
    for (SDL_Joystick* handle : handles_) SDL_JoystickClose(handle);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // Attaches a virtual controller and opens a handle of our own to drive it.
  SDL_Joystick* attach(const Pad& pad) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = pad.axes;
    desc.nbuttons = pad.buttons;
    desc.nhats = pad.hats;
    desc.vendor_id = pad.vendor;
    desc.product_id = pad.product;
    desc.name = pad.name.c_str();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    EXPECT_NE(handle, nullptr) << SDL_GetError();
    if (handle != nullptr) handles_.push_back(handle);
    return handle;
  }

  void detach(SDL_Joystick* handle) {
    const SDL_JoystickID instance = SDL_JoystickInstanceID(handle);
    int index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) index = i;
    }
    ASSERT_GE(index, 0);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
    SDL_JoystickClose(handle);
  }

  static void drive(SDL_Joystick* pad, const std::vector<int>& axes, std::uint8_t hat,
                    const std::vector<int>& pressed) {
    int axis = 0;
    for (int value : axes) {
      ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, axis++, static_cast<Sint16>(value)), 0) << SDL_GetError();
    }
    if (SDL_JoystickNumHats(pad) > 0) {
      ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 0, hat), 0);
    }
    for (int b = 0; b < SDL_JoystickNumButtons(pad); ++b) {
      const bool down = std::find(pressed.begin(), pressed.end(), b) != pressed.end();
      ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, b, down ? SDL_PRESSED : SDL_RELEASED), 0);
    }
  }

  // The service is made on first use, so that pads attached before count as
  // present at its first enumeration.
  JoystickService& service() {
    if (!service_) service_ = makeSdlJoystickService();
    EXPECT_NE(service_, nullptr);
    return *service_;
  }

  // The name that the query for id answers, or why there is none.
  std::string nameOf(std::uint32_t id) {
    const auto info = service().info(id);
    return info ? info->name : std::string("(no answer)");
  }

  std::uint32_t base_ = 0;
  std::vector<SDL_Joystick*> handles_;
  std::unique_ptr<JoystickService> service_;
};

// A record that no call has any business writing into.
constexpr ControllerReading kSentinel{11, 22, 33, 44};

TEST_F(SdlJoystick, InfoCarriesTheNameAndTheButtonsThatHaveABit) {
  attach({.name = "Vornic Pad", .axes = 2, .buttons = 14, .vendor = 0x045E, .product = 0x028E});
  attach({.name = "Second Pad", .buttons = 40});

  const auto first = service().info(base_);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->name, "Vornic Pad");
  EXPECT_EQ(first->buttonCount, 14);

  const auto second = service().info(base_ + 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->name, "Second Pad");
  EXPECT_EQ(second->buttonCount, 32) << "only 32 buttons have a bit";
}

TEST_F(SdlJoystick, IdsWithoutControllerFailWithoutWriting) {
  attach({.name = "Only Pad"});
  for (std::uint32_t id : {base_ + 1, base_ + 2, 0xFFFFFFFFu}) {
    ControllerReading reading = kSentinel;
    EXPECT_EQ(service().read(id, reading), ReadStatus::BadId) << "id " << id;
    EXPECT_EQ(reading, kSentinel) << "id " << id;
    EXPECT_FALSE(service().info(id).has_value()) << "id " << id;
  }
}

TEST_F(SdlJoystick, ControllerAttachedAfterTheFirstEnumerationGetsTheNextId) {
  attach({.name = "Early Pad"});
  ControllerReading reading;
  ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);
  SDL_Joystick* late = attach({.name = "Late Pad"});
  drive(late, {0, 32767, 0}, SDL_HAT_CENTERED, {1});
  ASSERT_EQ(service().read(base_ + 1, reading), ReadStatus::Ok);
  EXPECT_EQ(reading, (ControllerReading{C, kAxisMax, C, 0x2u}));
  EXPECT_EQ(nameOf(base_ + 1), "Late Pad");
  reading = kSentinel;
  EXPECT_EQ(service().read(base_ + 2, reading), ReadStatus::BadId);
  EXPECT_EQ(reading, kSentinel);
}

TEST_F(SdlJoystick, StateReachesTheOldScaleEndToEnd) {
  SDL_Joystick* pad = attach({.name = "Driven Pad", .buttons = 40});
  struct Case {
    const char* what;
    std::vector<int> axes;
    std::uint8_t hat;
    std::vector<int> pressed;
    ControllerReading expected;
  };
  const std::vector<Case> cases = {
      {"rest", {0, 0, 0}, SDL_HAT_CENTERED, {}, {C, C, C, 0}},
      {"full right, down, third axis low", {32767, 32767, -32768}, SDL_HAT_CENTERED, {}, {kAxisMax, kAxisMax, kAxisMin, 0}},
      {"noise at rest", {700, -700, 0}, SDL_HAT_CENTERED, {}, {C, C, C, 0}},
      {"full left, up, third axis high", {-32768, -32768, 32767}, SDL_HAT_CENTERED, {}, {kAxisMin, kAxisMin, kAxisMax, 0}},
      {"short of the end stop still reads full", {31800, -31800, 0}, SDL_HAT_CENTERED, {}, {kAxisMax, kAxisMin, C, 0}},
      {"part way: x and y stay apart", {20000, -12000, 0}, SDL_HAT_CENTERED, {},
       {axis::mapAxis(20000), axis::mapAxis(-12000), C, 0}},
      {"hat left over a stick held right", {32767, 0, 0}, SDL_HAT_LEFT, {}, {kAxisMin, C, C, 0}},
      {"hat right-down", {0, 0, 0}, SDL_HAT_RIGHTDOWN, {}, {kAxisMax, kAxisMax, C, 0}},
      {"hat up over a stick held down", {0, 32767, 0}, SDL_HAT_UP, {}, {C, kAxisMin, C, 0}},
      {"first and last button with a bit", {0, 0, 0}, SDL_HAT_CENTERED, {0, 31}, {C, C, C, 0x80000001u}},
      {"two buttons add up", {0, 0, 0}, SDL_HAT_CENTERED, {1, 4}, {C, C, C, 0x12u}},
      {"buttons past 31 are not reported", {0, 0, 0}, SDL_HAT_CENTERED, {5, 32, 39}, {C, C, C, 0x20u}},
      {"back to rest", {0, 0, 0}, SDL_HAT_CENTERED, {}, {C, C, C, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive(pad, c.axes, c.hat, c.pressed);
    ControllerReading reading = kSentinel;
    ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);
    EXPECT_EQ(reading, c.expected);
  }
}

TEST_F(SdlJoystick, PadWithTwoAxesReadsTheThirdAtRest) {
  SDL_Joystick* pad = attach({.name = "Flat Pad", .axes = 2, .hats = 0});
  drive(pad, {-32768, 32767}, SDL_HAT_CENTERED, {2});
  ControllerReading reading = kSentinel;
  ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);
  EXPECT_EQ(reading, (ControllerReading{kAxisMin, kAxisMax, C, 0x4u}));
}

TEST_F(SdlJoystick, IdsStayWithTheirControllersAcrossUnplugAndReplug) {
  const Pad first{.name = "Pad One"};
  SDL_Joystick* one = attach(first);
  SDL_Joystick* two = attach({.name = "Pad Two"});
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(one);
  ControllerReading reading;
  ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);

  // Unplug the first: its id fails, and the second keeps its id although SDL
  // now lists it one place earlier.
  detach(one);
  drive(two, {32767, 0, 0}, SDL_HAT_CENTERED, {3});
  reading = kSentinel;
  EXPECT_EQ(service().read(base_, reading), ReadStatus::Unplugged);
  EXPECT_EQ(reading, kSentinel);
  EXPECT_FALSE(service().info(base_).has_value());
  ASSERT_EQ(service().read(base_ + 1, reading), ReadStatus::Ok);
  EXPECT_EQ(reading, (ControllerReading{kAxisMax, C, C, 0x8u}));

  // Another kind of controller does not take the free id: it gets a new one.
  attach({.name = "Stranger Pad"});
  reading = kSentinel;
  EXPECT_EQ(service().read(base_, reading), ReadStatus::Unplugged);
  EXPECT_EQ(reading, kSentinel);
  EXPECT_EQ(nameOf(base_ + 2), "Stranger Pad");

  // The first comes back: same GUID, same id, and its own state.
  SDL_Joystick* again = attach(first);
  const SDL_JoystickGUID guidAgain = SDL_JoystickGetGUID(again);
  ASSERT_EQ(std::memcmp(guid.data, guidAgain.data, sizeof guid.data), 0);
  drive(again, {0, -32768, 0}, SDL_HAT_CENTERED, {0});
  ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);
  EXPECT_EQ(reading, (ControllerReading{C, kAxisMin, C, 0x1u}));
  EXPECT_EQ(nameOf(base_), "Pad One");
  ASSERT_EQ(service().read(base_ + 1, reading), ReadStatus::Ok);
  EXPECT_EQ(reading, (ControllerReading{kAxisMax, C, C, 0x8u}));
}

// Out and back in between two reads leaves SDL's count as it was: the read must
// still find the controller under its new device index.
TEST_F(SdlJoystick, ControllerReplacedBetweenTwoReadsIsFoundAgain) {
  const Pad pad{.name = "Quick Pad"};
  SDL_Joystick* before = attach(pad);
  ControllerReading reading;
  ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);
  detach(before);
  SDL_Joystick* after = attach(pad);
  drive(after, {-32768, 0, 0}, SDL_HAT_CENTERED, {6});
  ASSERT_EQ(service().read(base_, reading), ReadStatus::Ok);
  EXPECT_EQ(reading, (ControllerReading{kAxisMin, C, C, 0x40u}));
}

TEST_F(SdlJoystick, LongNamesAreCutOnACharacterBoundary) {
  struct Case {
    std::string name;
    std::string shown;  // at most 31 bytes, whole characters
  };
  const std::string a29(29, 'a');
  const std::string a30(30, 'a');
  const std::vector<Case> cases = {
      {std::string(40, 'x'), std::string(31, 'x')},
      {std::string(31, 'y'), std::string(31, 'y')},
      {a30 + "\xC3\xA9" "tail", a30},                   // é would end at byte 32
      {a29 + "\xE2\x82\xAC" "tail", a29},               // € straddles the cut
      {a29 + "\xF0\x9F\x8E\xAE", a29},                  // 🎮 straddles the cut
      {"Manette sans fil \xC3\xA9l\xC3\xA9gante \xC3\xA9" "b\xC3\xA8ne",
       "Manette sans fil \xC3\xA9l\xC3\xA9gante \xC3\xA9" "b"},  // è straddles the cut
  };
  for (const Case& c : cases) attach({.name = c.name});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(nameOf(base_ + static_cast<std::uint32_t>(i)), cases[i].shown);
  }
}

}  // namespace
}  // namespace vornic::platform
