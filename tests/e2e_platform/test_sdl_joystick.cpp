// The SDL joystick service against SDL's own virtual controllers: what the
// program sees through joyGetPos and joyGetDevCapsA, hot-plug included.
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

using Caps = std::array<unsigned char, 64>;  // room past the record to see overruns
constexpr unsigned char kUntouched = 0xEE;

std::uint32_t field16(const Caps& caps, std::size_t offset) {
  return static_cast<std::uint32_t>(caps[offset] | (caps[offset + 1] << 8));
}

std::string nameField(const Caps& caps) {
  return std::string(reinterpret_cast<const char*>(caps.data() + kDevCapsNameOffset), kDevCapsNameSize);
}

// The name field as it must read: the text, then NULs up to 32 bytes.
std::string padded(const std::string& text) {
  std::string field = text;
  field.resize(kDevCapsNameSize, '\0');
  return field;
}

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

  Caps caps(std::uint32_t id, std::uint32_t* status, std::uint32_t size = kDevCapsSize) {
    Caps buffer;
    buffer.fill(kUntouched);
    *status = service().joyGetDevCapsA(id, buffer.data(), size);
    return buffer;
  }

  static Caps untouchedCaps() {
    Caps buffer;
    buffer.fill(kUntouched);
    return buffer;
  }

  std::uint32_t base_ = 0;
  std::vector<SDL_Joystick*> handles_;
  std::unique_ptr<JoystickService> service_;
};

// A record that no call has any business writing into.
constexpr JOYINFO kSentinel{11, 22, 33, 44};

TEST_F(SdlJoystick, CapsRecordCarriesNameButtonsAndScaleInExactly54Bytes) {
  attach({.name = "Vornic Pad", .axes = 2, .buttons = 14, .vendor = 0x045E, .product = 0x028E});
  attach({.name = "Second Pad", .buttons = 40});

  // Offered more room than the record needs, it still writes 54 bytes only.
  std::uint32_t status = 99;
  Caps first = caps(base_, &status, static_cast<std::uint32_t>(Caps{}.size()));
  ASSERT_EQ(status, JOYERR_NOERROR);
  EXPECT_EQ(field16(first, 0), 0x045Eu);
  EXPECT_EQ(field16(first, 2), 0x028Eu);
  EXPECT_EQ(nameField(first), padded("Vornic Pad"));
  EXPECT_EQ(field16(first, 36), kAxisMin);
  EXPECT_EQ(field16(first, 38), kAxisMax);
  EXPECT_EQ(field16(first, 42), kAxisMax);
  EXPECT_EQ(field16(first, kDevCapsNumButtonsOffset), 14u);
  for (std::size_t i = kDevCapsSize; i < first.size(); ++i) EXPECT_EQ(first[i], kUntouched) << "byte " << i;

  Caps second = caps(base_ + 1, &status);
  ASSERT_EQ(status, JOYERR_NOERROR);
  EXPECT_EQ(nameField(second), padded("Second Pad"));
  EXPECT_EQ(field16(second, kDevCapsNumButtonsOffset), 32u) << "only 32 buttons have a bit";
}

TEST_F(SdlJoystick, IdsWithoutControllerAndShortBuffersFailWithoutWriting) {
  attach({.name = "Only Pad"});
  for (std::uint32_t id : {base_ + 1, base_ + 2, 0xFFFFFFFFu}) {
    JOYINFO info = kSentinel;
    EXPECT_EQ(service().joyGetPos(id, info), JOYERR_PARMS) << "id " << id;
    EXPECT_EQ(info, kSentinel) << "id " << id;
    std::uint32_t status = 0;
    EXPECT_EQ(caps(id, &status), untouchedCaps()) << "id " << id;
    EXPECT_EQ(status, JOYERR_PARMS) << "id " << id;
  }
  std::uint32_t status = 0;
  EXPECT_EQ(caps(base_, &status, kDevCapsSize - 1), untouchedCaps());
  EXPECT_EQ(status, JOYERR_PARMS);
}

TEST_F(SdlJoystick, ControllerAttachedAfterTheFirstEnumerationGetsTheNextId) {
  attach({.name = "Early Pad"});
  JOYINFO info;
  ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);
  SDL_Joystick* late = attach({.name = "Late Pad"});
  drive(late, {0, 32767, 0}, SDL_HAT_CENTERED, {1});
  ASSERT_EQ(service().joyGetPos(base_ + 1, info), JOYERR_NOERROR);
  EXPECT_EQ(info, (JOYINFO{C, kAxisMax, C, 0x2u}));
  std::uint32_t status = 0;
  EXPECT_EQ(nameField(caps(base_ + 1, &status)), padded("Late Pad"));
  EXPECT_EQ(status, JOYERR_NOERROR);
  info = kSentinel;
  EXPECT_EQ(service().joyGetPos(base_ + 2, info), JOYERR_PARMS);
  EXPECT_EQ(info, kSentinel);
}

TEST_F(SdlJoystick, StateReachesTheOldScaleEndToEnd) {
  SDL_Joystick* pad = attach({.name = "Driven Pad", .buttons = 40});
  struct Case {
    const char* what;
    std::vector<int> axes;
    std::uint8_t hat;
    std::vector<int> pressed;
    JOYINFO expected;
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
    JOYINFO info = kSentinel;
    ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);
    EXPECT_EQ(info, c.expected);
  }
}

TEST_F(SdlJoystick, PadWithTwoAxesReadsTheThirdAtRest) {
  SDL_Joystick* pad = attach({.name = "Flat Pad", .axes = 2, .hats = 0});
  drive(pad, {-32768, 32767}, SDL_HAT_CENTERED, {2});
  JOYINFO info = kSentinel;
  ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);
  EXPECT_EQ(info, (JOYINFO{kAxisMin, kAxisMax, C, 0x4u}));
}

TEST_F(SdlJoystick, IdsStayWithTheirControllersAcrossUnplugAndReplug) {
  const Pad first{.name = "Pad One"};
  SDL_Joystick* one = attach(first);
  SDL_Joystick* two = attach({.name = "Pad Two"});
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(one);
  JOYINFO info;
  ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);

  // Unplug the first: its id fails, and the second keeps its id although SDL
  // now lists it one place earlier.
  detach(one);
  drive(two, {32767, 0, 0}, SDL_HAT_CENTERED, {3});
  info = kSentinel;
  EXPECT_EQ(service().joyGetPos(base_, info), JOYERR_UNPLUGGED);
  EXPECT_EQ(info, kSentinel);
  std::uint32_t status = 0;
  EXPECT_EQ(caps(base_, &status), untouchedCaps());
  EXPECT_EQ(status, JOYERR_UNPLUGGED);
  ASSERT_EQ(service().joyGetPos(base_ + 1, info), JOYERR_NOERROR);
  EXPECT_EQ(info, (JOYINFO{kAxisMax, C, C, 0x8u}));

  // Another kind of controller does not take the free id: it gets a new one.
  attach({.name = "Stranger Pad"});
  info = kSentinel;
  EXPECT_EQ(service().joyGetPos(base_, info), JOYERR_UNPLUGGED);
  EXPECT_EQ(info, kSentinel);
  EXPECT_EQ(nameField(caps(base_ + 2, &status)), padded("Stranger Pad"));

  // The first comes back: same GUID, same id, and its own state.
  SDL_Joystick* again = attach(first);
  const SDL_JoystickGUID guidAgain = SDL_JoystickGetGUID(again);
  ASSERT_EQ(std::memcmp(guid.data, guidAgain.data, sizeof guid.data), 0);
  drive(again, {0, -32768, 0}, SDL_HAT_CENTERED, {0});
  ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);
  EXPECT_EQ(info, (JOYINFO{C, kAxisMin, C, 0x1u}));
  Caps back = caps(base_, &status);
  EXPECT_EQ(status, JOYERR_NOERROR);
  EXPECT_EQ(nameField(back), padded("Pad One"));
  ASSERT_EQ(service().joyGetPos(base_ + 1, info), JOYERR_NOERROR);
  EXPECT_EQ(info, (JOYINFO{kAxisMax, C, C, 0x8u}));
}

// Out and back in between two reads leaves SDL's count as it was: the read must
// still find the controller under its new device index.
TEST_F(SdlJoystick, ControllerReplacedBetweenTwoReadsIsFoundAgain) {
  const Pad pad{.name = "Quick Pad"};
  SDL_Joystick* before = attach(pad);
  JOYINFO info;
  ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);
  detach(before);
  SDL_Joystick* after = attach(pad);
  drive(after, {-32768, 0, 0}, SDL_HAT_CENTERED, {6});
  ASSERT_EQ(service().joyGetPos(base_, info), JOYERR_NOERROR);
  EXPECT_EQ(info, (JOYINFO{kAxisMin, C, C, 0x40u}));
}

TEST_F(SdlJoystick, LongNamesAreCutOnACharacterBoundary) {
  struct Case {
    std::string name;
    std::string field;  // what the 32-byte field holds before its NUL padding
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
    std::uint32_t status = 99;
    const Caps got = caps(base_ + static_cast<std::uint32_t>(i), &status);
    ASSERT_EQ(status, JOYERR_NOERROR);
    EXPECT_EQ(nameField(got), padded(cases[i].field));
  }
}

}  // namespace
}  // namespace vornic::platform
