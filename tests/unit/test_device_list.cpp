// Filling the device list against the scripted joystick service, and the
// capabilities record's 54-byte form.
#include <gtest/gtest.h>

#include "controller/controller.h"
#include "support/fake_joystick.h"
#include "support/case_names.h"

namespace vornic::controller {
namespace {
using vornic::testing::NamedByWhat;

using platform::FakeJoystick;

struct DeviceListCase {
  const char* what;
  std::vector<std::pair<std::uint32_t, std::string>> controllers;
  std::vector<std::string> expected;
};

class DeviceList : public ::testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceList, ListsIdZeroThenEveryIdUpToTheFirstThatFails) {
  FakeJoystick service;
  for (const auto& [id, name] : GetParam().controllers) service.plug(id, name);
  DeviceCaps caps;
  int yields = 0;
  EXPECT_EQ(enumerateDevices(service, caps, [&] { ++yields; }), GetParam().expected);
  // One yield before each call, the last call being the one that ended the list.
  EXPECT_EQ(yields, service.capsCalls);
  EXPECT_TRUE(caps.nameIsBlank());
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, DeviceList,
    ::testing::Values(
        DeviceListCase{"none", {}, {"0 "}},
        DeviceListCase{"ids 0 and 1", {{0, "Pad A"}, {1, "Pad B"}}, {"0 Pad A", "1 Pad B"}},
        DeviceListCase{"id 1 only", {{1, "Pad B"}}, {"0 ", "1 Pad B"}},
        DeviceListCase{"ids 0 and 2: the gap ends the list", {{0, "Pad A"}, {2, "Pad C"}}, {"0 Pad A"}},
        DeviceListCase{
            "a name that begins with NUL", {{0, std::string("\0x", 2)}, {1, "B"}}, {"0 ", "1 B"}},
        DeviceListCase{"32 blanks end the list like a failure",
                       {{0, "A"}, {1, std::string(32, ' ')}, {2, "C"}},
                       {"0 A"}},
        DeviceListCase{"a full 32-byte name has no NUL and is shown whole",
                       {{0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 12345"}},
                       {"0 ABCDEFGHIJKLMNOPQRSTUVWXYZ 12345"}},
        DeviceListCase{"trailing blanks of a full name stay",
                       {{0, "Pad" + std::string(29, ' ')}},
                       {"0 Pad" + std::string(29, ' ')}}),
    NamedByWhat{});

TEST(DeviceListLimits, StopsAfterIdOneHundred) {
  FakeJoystick service;
  for (std::uint32_t id = 0; id <= 120; ++id) service.plug(id, "P" + std::to_string(id));
  DeviceCaps caps;
  const auto entries = enumerateDevices(service, caps, {});
  ASSERT_EQ(entries.size(), 101u);
  EXPECT_EQ(entries.back(), "100 P100");
  EXPECT_EQ(service.capsCalls, 101);
}

TEST(DeviceListLimits, NoServiceAtAllStillListsIdZero) {
  platform::NullJoystickService service;
  DeviceCaps caps;
  EXPECT_EQ(enumerateDevices(service, caps, {}), std::vector<std::string>{"0 "});
}

TEST(DeviceCapsRecord, RoundTripsEveryFieldThroughItsBufferAtTheFixedOffsets) {
  DeviceCaps caps;
  caps.wMid = 0x0102;
  caps.wPid = 0x0304;
  caps.szPname.fill('n');
  caps.wXmin = 1;
  caps.wNumButtons = 0x1234;
  caps.wPeriodMax = 0xBEEF;
  const DeviceCaps::Buffer b = caps.toBuffer();
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(b[4], 'n');
  EXPECT_EQ(b[35], 'n');
  EXPECT_EQ(b[36], 1);
  EXPECT_EQ(b[48], 0x34);
  EXPECT_EQ(b[49], 0x12);
  EXPECT_EQ(b[52], 0xEF);
  EXPECT_EQ(b[53], 0xBE);
  DeviceCaps back;
  back.fromBuffer(b);
  EXPECT_EQ(back.toBuffer(), b);
  EXPECT_EQ(back.wPeriodMax, 0xBEEF);
}

TEST(DeviceCapsRecord, StartsWithANameOfNulsThatIsNotBlank) {
  const DeviceCaps caps;
  EXPECT_FALSE(caps.nameIsBlank());
  EXPECT_EQ(caps.displayName(), "");
}

}  // namespace
}  // namespace vornic::controller
