// Picking out the X server's repeats of one keymap notice among the events.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/input/xtest/repeated_keymap_notices.h"

namespace vornic::platform {
namespace {

// Builds keyboard events byte by byte, feeds them one at a time to the filter under test, and
// compares its yes or no for each event with the answers a row expects. The filter carries state
// from call to call, so the order of events within a row matters, and each row starts with a new
// filter. Rows differ from a base notice in as few fields as possible, which shows which field
// keeps two events from counting as repeats.
constexpr std::uint8_t kXkbFirst = 85;

using Event = std::array<std::uint8_t, RepeatedKeymapNotices::kEventSize>;

struct Notice {
  std::uint8_t code = kXkbFirst;
  std::uint8_t xkbType = 1;  // map notice
  std::uint16_t sequence = 805;
  std::uint32_t time = 5372241;
  std::uint8_t deviceId = 3;
  std::uint16_t changed = 0x12;  // keysyms and modifier map
  std::uint8_t firstKeySym = 8;
  std::uint8_t keySyms = 241;

  // Fields sit at fixed byte offsets, and the wider ones are copied in the machine's own byte
  // order. The bytes no field fills stay zero, so two equal notices give identical events.
  Event bytes() const {
    Event e{};
    e[0] = code;
    e[1] = xkbType;
    std::memcpy(e.data() + 2, &sequence, 2);
    std::memcpy(e.data() + 4, &time, 4);
    e[8] = deviceId;
    std::memcpy(e.data() + 10, &changed, 2);
    e[17] = firstKeySym;
    e[18] = keySyms;
    return e;
  }
};

// Works on a fresh default notice, so a row differs from the base only in what its function sets.
// The parameter is a plain function pointer: lambdas passed here cannot capture.
Notice with(void (*change)(Notice&)) {
  Notice n;
  change(n);
  return n;
}

// The sent flag is part of the comparison: 85 | 0x80 is 213, so a sent copy after a plain notice
// is kept, while a second 213 after the first is dropped.
TEST(RepeatedKeymapNotices, OnlyAnExactRepeatOfTheLastNoticeLetThroughIsDropped) {
  struct Row {
    const char* what;
    std::vector<Notice> events;
    std::vector<bool> dropped;
  };
  const Notice notice;
  const Notice slave = with([](Notice& n) { n.deviceId = 5; });
  const Row rows[] = {
      {"the server's two notices of one change", {notice, notice}, {false, true}},
      {"a third one of the same change", {notice, notice, notice}, {false, true, true}},
      // Only the last notice let through counts: a repeat after another is kept.
      {"another keyboard's notice between", {notice, slave, notice}, {false, false, false}},
      {"the same change for another keyboard", {notice, slave}, {false, false}},
      {"other flags", {notice, with([](Notice& n) { n.changed = 0x02; })}, {false, false}},
      {"other keys", {notice, with([](Notice& n) { n.keySyms = 1; })}, {false, false}},
      {"another time", {notice, with([](Notice& n) { n.time += 1; })}, {false, false}},
      {"a later request of the listener's", {notice, with([](Notice& n) { n.sequence += 1; })}, {false, false}},
      // The listener read the keymap back between: a later same notice may be a
      // change it has not read.
      {"an event of a later request between",
       {notice, with([](Notice& n) { n.xkbType = 2; n.sequence += 1; }), notice},
       {false, false, false}},
      {"a repeated state notice", {with([](Notice& n) { n.xkbType = 2; }), with([](Notice& n) { n.xkbType = 2; })},
       {false, false}},
      {"another extension's events", {with([](Notice& n) { n.code = 90; }), with([](Notice& n) { n.code = 90; })},
       {false, false}},
      {"a sent copy of the notice", {notice, with([](Notice& n) { n.code |= 0x80; })}, {false, false}},
      {"a sent notice repeated", {with([](Notice& n) { n.code |= 0x80; }), with([](Notice& n) { n.code |= 0x80; })},
       {false, true}},
  };
  for (const Row& row : rows) {
    RepeatedKeymapNotices repeats(kXkbFirst);
    std::vector<bool> dropped;
    for (const Notice& n : row.events) {
      const Event e = n.bytes();
      // Ask exactly once per event: the same bytes give false the first time and true the next.
      dropped.push_back(repeats.repeats(e));
    }
    EXPECT_EQ(dropped, row.dropped) << row.what;
  }
}

}  // namespace
}  // namespace vornic::platform
