// Filling the device list against the scripted joystick service, from the start
// and onwards from a later id, and the name an entry shows.
#include <gtest/gtest.h>

#include "controller/controller.h"
#include "support/fake_joystick.h"
#include "support/case_names.h"

namespace vornic::controller {
namespace {
using vornic::testing::NamedByWhat;

using platform::FakeJoystick;

// Checks how enumerateDevices turns the answers of a joystick service into lines of the form "id
// name", and how entryName decides what part of a reported name is shown. Id 0 is listed even when
// its query fails, while a failure at a later id ends the list, as does a name whose first 32
// bytes are blanks. Each table plugs its controllers into a fresh FakeJoystick, which also counts
// the queries made.
struct DeviceListCase {
  const char* what;
  std::vector<std::pair<std::uint32_t, std::string>> controllers;
  std::vector<std::string> expected;
};

class DeviceList : public ::testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceList, ListsIdZeroThenEveryIdUpToTheFirstThatFails) {
  FakeJoystick service;
  for (const auto& [id, name] : GetParam().controllers) service.plug(id, name);
  int yields = 0;
  // The callback runs before each query, so its count must match the service's count, the failing
  // query included.
  EXPECT_EQ(enumerateDevices(service, [&] { ++yields; }), GetParam().expected);
  // One yield before each query, the last query being the one that ended the list.
  EXPECT_EQ(yields, service.infoQueries);
}

// With nothing plugged in, id 0 still gives "0 " and the failure at id 1 ends the list. With ids 0
// and 2 the query for 1 fails, so 2 is not reached. The name that begins with NUL is built with an
// explicit length, because a plain literal would stop at the NUL and be empty.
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
                       {"0 Pad" + std::string(29, ' ')}},
        DeviceListCase{"a longer name is cut to 32 bytes",
                       {{0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 123456789"}},
                       {"0 ABCDEFGHIJKLMNOPQRSTUVWXYZ 12345"}},
        DeviceListCase{"a name of 32 blanks and more ends the list",
                       {{0, "A"}, {1, std::string(40, ' ')}},
                       {"0 A"}},
        DeviceListCase{"blanks short of 32 are a name",
                       {{0, "A"}, {1, std::string(31, ' ')}},
                       {"0 A", "1 " + std::string(31, ' ')}}),
    NamedByWhat{});

TEST(DeviceListLimits, StopsAfterIdOneHundred) {
  FakeJoystick service;
  // Ids 0 to 120 all answer, so only the upper limit can end the list: 101 entries, and 101
  // queries, which means id 101 is not even asked for.
  for (std::uint32_t id = 0; id <= 120; ++id) service.plug(id, "P" + std::to_string(id));
  // An empty callback is allowed, and the listing then runs without yielding.
  const auto entries = enumerateDevices(service, {});
  ASSERT_EQ(entries.size(), 101u);
  EXPECT_EQ(entries.back(), "100 P100");
  EXPECT_EQ(service.infoQueries, 101);
}

TEST(DeviceListLimits, NoServiceAtAllStillListsIdZero) {
  // The service without any controllers must look like an ordinary one with nothing plugged in,
  // with id 0 and an empty name.
  platform::NullJoystickService service;
  EXPECT_EQ(enumerateDevices(service, {}), std::vector<std::string>{"0 "});
}

struct LaterStartCase {
  const char* what;
  std::vector<std::uint32_t> ids;
  std::uint32_t firstId;
  std::vector<std::string> expected;
};

class DeviceListGoingOn : public ::testing::TestWithParam<LaterStartCase> {};

// Going on from a later id, the ids below count as listed: a failed query at the
// first id ends the list there, as it would have after them.
TEST_P(DeviceListGoingOn, ListsFromTheFirstIdUpToTheFirstThatFails) {
  FakeJoystick service;
  for (const std::uint32_t id : GetParam().ids) service.plug(id, "P" + std::to_string(id));
  EXPECT_EQ(enumerateDevices(service, {}, GetParam().firstId), GetParam().expected);
}

// Starting at 1 with ids 0 and 2 plugged gives nothing: the blank entry for a failed query is
// granted to id 0 alone. Id 101 is plugged in the last two rows and still stays out, because the
// limit of 100 holds for a later start too.
INSTANTIATE_TEST_SUITE_P(
    Starts, DeviceListGoingOn,
    ::testing::Values(LaterStartCase{"nothing new", {0}, 1, {}},
                      LaterStartCase{"one new", {0, 1}, 1, {"1 P1"}},
                      LaterStartCase{"two new", {0, 1, 2}, 1, {"1 P1", "2 P2"}},
                      LaterStartCase{"a gap at the first id", {0, 2}, 1, {}},
                      LaterStartCase{"past the last id", {0, 100, 101}, 101, {}},
                      LaterStartCase{"the last id", {100, 101}, 100, {"100 P100"}}),
    NamedByWhat{});

struct EntryNameCase {
  const char* what;
  std::string reported;
  // No value means that the list ends here, which differs from an empty string: that is a
  // controller without a name, and it is listed.
  std::optional<std::string> shown;
};

class EntryName : public ::testing::TestWithParam<EntryNameCase> {};

TEST_P(EntryName, ShowsTheNameUpToItsFirstNulWithinItsBytes) {
  EXPECT_EQ(entryName(platform::ControllerInfo{GetParam().reported, 0}), GetParam().shown);
}

// The cut to 32 bytes comes before the test for blanks, so 32 blanks and an "x" end the list
// although the full name is not blank. With 31 blanks the name is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryName,
    ::testing::Values(EntryNameCase{"short", "Pad", "Pad"},
                      EntryNameCase{"empty", "", ""},
                      EntryNameCase{"cut at a NUL", std::string("Pa\0d", 4), "Pa"},
                      EntryNameCase{"cut to 32 bytes", std::string(33, 'n'), std::string(32, 'n')},
                      EntryNameCase{"32 blanks: the end marker", std::string(32, ' '), std::nullopt},
                      EntryNameCase{"blanks then more", std::string(32, ' ') + "x", std::nullopt},
                      EntryNameCase{"31 blanks", std::string(31, ' '), std::string(31, ' ')}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::controller
