// Where the XTest backend finds a character on the keyboard, and how it lends
// spare keycodes to the characters the layout lacks.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/input/xtest/borrowed_keys.h"
#include "platform/input/key_positions.h"

namespace vornic::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kLevel3 = 0x80;  // Mod5, where ISO_Level3_Shift usually sits

// Keysyms as X names them.
constexpr Keysym XK_a = 'a', XK_A = 'A', XK_1 = '1', XK_at = '@', XK_space = ' ';
constexpr Keysym XK_Cyrillic_ef = 0x6c6, XK_Cyrillic_EF = 0x6e6;
constexpr Keysym XK_KP_1 = 0xffb1, XK_Left = 0xff51;
constexpr Keysym kZhe = 0x6d6, kZHE = 0x6f6, kBe = 0x6c2;  // Cyrillic_zhe, _ZHE, _be

// A keyboard like us,ru: the letter key has both groups, the space bar and the
// digit one group, the keypad its own key.
KeyPositions usRu() {
  KeyPositions layout;
  layout.setKeycodeRange(8, 20);
  layout.setGroupCount(2);
  layout.setKeyGroups(10, {1, GroupOverflow::Wrap, 0});
  layout.setKeyGroups(11, {2, GroupOverflow::Wrap, 0});
  layout.setKeyGroups(12, {1, GroupOverflow::Wrap, 0});
  layout.setKeyGroups(13, {1, GroupOverflow::Wrap, 0});
  layout.add({10, 0, 0, 0}, XK_1);
  layout.add({10, 0, 1, kShiftMask}, '!');
  layout.add({11, 0, 0, 0}, XK_a);
  layout.add({11, 0, 1, kShiftMask}, XK_A);
  layout.add({11, 1, 0, 0}, XK_Cyrillic_ef);
  layout.add({11, 1, 1, kShiftMask}, XK_Cyrillic_EF);
  layout.add({12, 0, 0, 0}, XK_space);
  layout.add({13, 0, 0, 0}, XK_KP_1);
  return layout;
}

TEST(KeyPositions, FindsCharactersInTheActiveGroupFirstThenSwitchesGroupForTheRest) {
  const KeyPositions layout = usRu();
  struct Row {
    char32_t c;
    int activeGroup;
    KeyPlace place;
    int lockGroup;
  };
  const Row rows[] = {
      {U'a', 0, {11, 0, 0, 0}, -1},
      {U'A', 0, {11, 0, 1, kShiftMask}, -1},
      {U'a', 1, {11, 0, 0, 0}, 0},             // us letters with ru active
      {U'ф', 1, {11, 1, 0, 0}, -1},            // a legacy keysym, Cyrillic_ef
      {U'Ф', 0, {11, 1, 1, kShiftMask}, 1},    // ru letters with us active
      {U' ', 1, {12, 0, 0, 0}, -1},            // one group: read under every group
      {U'1', 1, {10, 0, 0, 0}, -1},            // the digit row, never the keypad
  };
  for (const auto& row : rows) {
    const auto found = layout.findCharacter(row.c, row.activeGroup);
    ASSERT_TRUE(found) << static_cast<unsigned>(row.c);
    EXPECT_EQ(found->place, row.place) << static_cast<unsigned>(row.c) << " group " << row.activeGroup;
    EXPECT_EQ(found->lockGroup, row.lockGroup) << static_cast<unsigned>(row.c);
  }
  EXPECT_FALSE(layout.findCharacter(U'ж', 0)) << "not on this keyboard";
}

TEST(KeyPositions, KeypadKeysAreFoundByKeysymOnly) {
  KeyPositions layout;
  layout.setKeyGroups(13, {1, GroupOverflow::Wrap, 0});
  layout.add({13, 0, 0, 0}, XK_KP_1);
  EXPECT_FALSE(layout.findCharacter(U'1', 0)) << "terminals treat KP_1 as a keypad key";
  ASSERT_TRUE(layout.findKeysym(XK_KP_1, 0, true));
}

TEST(KeyPositions, PrefersFewerModifiersAndPlainOnlyForNamedKeys) {
  KeyPositions layout;
  layout.setKeyGroups(24, {1, GroupOverflow::Wrap, 0});
  layout.setKeyGroups(11, {1, GroupOverflow::Wrap, 0});
  layout.setKeyGroups(30, {1, GroupOverflow::Wrap, 0});
  layout.add({24, 0, 2, kLevel3}, XK_at);
  layout.add({11, 0, 1, kShiftMask}, XK_at);
  layout.add({30, 0, 1, kShiftMask}, XK_Left);
  EXPECT_EQ(layout.findCharacter(U'@', 0)->place.keycode, 11);
  EXPECT_FALSE(layout.findKeysym(XK_Left, 0, true)) << "Shift+Left would select";
  EXPECT_TRUE(layout.findKeysym(XK_Left, 0, false));
}

TEST(KeyPositions, KeyGroupFollowsTheKeysOwnRuleBeyondItsGroups) {
  KeyPositions layout;
  layout.setKeyGroups(10, {2, GroupOverflow::Wrap, 0});
  layout.setKeyGroups(11, {2, GroupOverflow::Clamp, 0});
  layout.setKeyGroups(12, {2, GroupOverflow::Redirect, 0});
  layout.setKeyGroups(13, {1, GroupOverflow::Wrap, 0});
  EXPECT_EQ(layout.keyGroup(10, 1), 1);
  EXPECT_EQ(layout.keyGroup(10, 2), 0);
  EXPECT_EQ(layout.keyGroup(10, 3), 1);
  EXPECT_EQ(layout.keyGroup(11, 3), 1);
  EXPECT_EQ(layout.keyGroup(12, 3), 0);
  EXPECT_EQ(layout.keyGroup(13, 2), 0);
}

TEST(KeyPositions, SpareKeycodesAreThoseWithoutAnyKeysym) {
  KeyPositions layout = usRu();
  layout.markUsed(15);
  EXPECT_EQ(layout.spareKeycodes(), (std::vector<std::uint8_t>{8, 9, 14, 16, 17, 18, 19, 20}));
}

TEST(KeysymMapping, LegacyNamesAndUnicodeKeysymsBothMapToTheirCharacter) {
  EXPECT_EQ(keysymOfCharacter(U'ж'), kZhe);
  EXPECT_EQ(keysymOfCharacter(U'€'), 0x20acu);  // EuroSign
  EXPECT_EQ(keysymOfCharacter(U'😀'), 0x0101F600u);
  EXPECT_EQ(characterOfKeysym(kZhe), U'ж');
  EXPECT_EQ(characterOfKeysym(0x01000436), U'ж');
  EXPECT_EQ(upperCaseKeysym(kZhe), kZHE);
}

// A lent keycode carries the keysym every client reads as the character: its
// Latin-1 keysym or its Unicode keysym, never a legacy name that some clients
// read as another character (Hangul_Khieuq as a leading consonant, say).
TEST(KeysymMapping, LentKeysymsAreLatin1OrUnicodeAndReadBackAsTheirCharacter) {
  const struct {
    char32_t character;
    Keysym lent;
  } rows[] = {
      {U'a', 0x61},        {U'~', 0x7E},        {U' ', 0x20},       {U'é', 0xE9},
      {U'ÿ', 0xFF},        {U'\u00A0', 0xA0},   {U'ж', 0x1000436},  {U'€', 0x10020AC},
      {U'ㅋ', 0x100314B},  {U'⟨', 0x10027E8},  {U'─', 0x1002500},  {U'☎', 0x100260E},
      {U'😀', 0x101F600},  {U'\U0010FFFD', 0x110FFFD},
      // No keysym reads as these.
      {U'\t', 0},          {U'\x7F', 0},        {U'\x85', 0},       {0xD800, 0},
      {0x110000, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(lentKeysymOf(row.character), row.lent) << "U+" << std::hex << static_cast<unsigned>(row.character);
  }
  // Characters whose legacy names clients misread: each lent keysym reads back as
  // the character, and the character's keysym is the lent one.
  std::u32string misread = U"⟨⟩≡∘‾─│┌⊤⊥⊢⊣⌈⌊∼≃▲▼◆☎";
  for (char32_t jamo = U'ㄱ'; jamo <= U'ㅣ'; ++jamo) misread += jamo;
  for (const char32_t c : misread) {
    const Keysym lent = lentKeysymOf(c);
    EXPECT_EQ(lent, 0x01000000u + c) << "U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(characterOfKeysym(lent), c) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(KeysymMapping, TheShiftLevelOfALentKeyIsItsLendableUpperCase) {
  const struct {
    char32_t lower;
    char32_t upper;
  } rows[] = {
      {U'a', U'A'}, {U'é', U'É'}, {U'ж', U'Ж'}, {U'ω', U'Ω'},
      {U'ÿ', U'Ÿ'},  // Latin-1 below, beyond it above
      {U'1', U'1'}, {U'ㅋ', U'ㅋ'}, {U'😀', U'😀'},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(upperCaseKeysym(lentKeysymOf(row.lower)), lentKeysymOf(row.upper))
        << "U+" << std::hex << static_cast<unsigned>(row.lower);
  }
}

using Batch = BorrowedKeys::Batch;
using Request = BorrowedKeys::Request;
using Slot = BorrowedKeys::Slot;
const auto t0 = BorrowedKeys::Clock::time_point{} + 1h;
constexpr auto kPause = 500ms;

std::set<std::pair<int, int>> distinctSlots(const Batch& batch) {
  std::set<std::pair<int, int>> slots;
  for (const Slot& s : batch.slots) slots.insert({s.keycode, s.level});
  return slots;
}

TEST(BorrowedKeys, EachDistinctCharacterOfABatchHasItsOwnSlotPlainAndShiftLevels) {
  BorrowedKeys keys(kPause);
  keys.setKeycodes({93, 97});
  // Four distinct characters, one repeated: both keycodes, both levels.
  const std::vector<Request> requests = {{'1'}, {'2'}, {'1'}, {'3'}, {'4'}, {'5'}};
  const Batch first = keys.plan(requests, 0, t0);
  ASSERT_EQ(first.count, 5u) << "the fifth distinct character waits for a slot";
  EXPECT_EQ(distinctSlots(first).size(), 4u);
  EXPECT_EQ(first.slots[0], first.slots[2]) << "the same character, the same slot";
  EXPECT_EQ(first.rewrites, (std::vector<std::uint8_t>{93, 97}));
  EXPECT_EQ(first.notBefore, t0) << "empty keycodes need no wait";
  for (const Slot& s : first.slots) {
    const auto [plain, shifted] = keys.keysymsOf(s.keycode);
    EXPECT_NE(plain, 0u);
    EXPECT_NE(shifted, 0u);
  }
  keys.commit(first, t0);

  // The slots were pressed at t0: a new character may take one only after the pause.
  const Batch second = keys.plan(requests, 5, t0 + 10ms);
  ASSERT_EQ(second.count, 1u);
  EXPECT_EQ(second.notBefore, t0 + kPause);
}

TEST(BorrowedKeys, AKeycodeHoldsACharacterAndItsUpperCase) {
  BorrowedKeys keys(kPause);
  keys.setKeycodes({93, 97});
  const Batch lower = keys.plan({{kZhe}}, 0, t0);
  ASSERT_EQ(lower.count, 1u);
  EXPECT_EQ(keys.keysymsOf(lower.slots[0].keycode), (std::pair<Keysym, Keysym>{kZhe, kZHE}));
  keys.commit(lower, t0);

  // The upper case is there already: no remapping, no wait, Shift level.
  const Batch upper = keys.plan({{kZHE}}, 0, t0 + 1ms);
  ASSERT_EQ(upper.count, 1u);
  EXPECT_TRUE(upper.rewrites.empty());
  EXPECT_EQ(upper.slots[0], (Slot{lower.slots[0].keycode, 1}));

  // With Shift held by the key string the key must give the upper case.
  const Batch held = keys.plan({{kZhe, kZHE}}, 0, t0 + 1ms);
  EXPECT_EQ(held.slots[0], (Slot{lower.slots[0].keycode, 1}));
  EXPECT_TRUE(held.rewrites.empty());
}

TEST(BorrowedKeys, UnpressedUpperCaseLevelIsTakenWithoutWaitingButPressedOnesAreNot) {
  BorrowedKeys keys(kPause);
  keys.setKeycodes({93});
  const Batch first = keys.plan({{kZhe}}, 0, t0);
  keys.commit(first, t0);
  // Ж was never pressed: б may take its level at once.
  const Batch second = keys.plan({{kZhe}, {kBe}}, 0, t0 + 1ms);
  ASSERT_EQ(second.count, 2u);
  EXPECT_EQ(second.slots[1], (Slot{93, 1}));
  EXPECT_EQ(second.notBefore, t0 + 1ms);
  keys.commit(second, t0 + 1ms);
  // Now both levels were pressed just now: a third character waits.
  const Batch third = keys.plan({{XK_Cyrillic_ef}}, 0, t0 + 2ms);
  ASSERT_EQ(third.count, 1u);
  EXPECT_EQ(third.notBefore, t0 + 1ms + kPause);
}

// A slot pressed at t0 and wanted for another character at t0 + 10 ms: at once
// when the client is known to have handled the keys up to t0, else it waits for
// that proof (or the pause).
TEST(BorrowedKeys, AUsedSlotIsRewrittenAtOnceOnlyWhenItsLastUseIsKnownHandled) {
  struct Row {
    const char* what;
    BorrowedKeys::Clock::time_point handledUpTo;
    BorrowedKeys::Clock::time_point notBefore;
    BorrowedKeys::Clock::time_point unhandledUse;
  };
  const Row rows[] = {
      {"nothing known handled", {}, t0 + kPause, t0},
      {"handled until just before the use", t0 - 1ms, t0 + kPause, t0},
      {"handled until the use", t0, t0 + 10ms, {}},
      {"handled until later", t0 + 5ms, t0 + 10ms, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BorrowedKeys keys(kPause);
    keys.setKeycodes({93});
    keys.commit(keys.plan({{kZhe}, {kBe}}, 0, t0), t0);  // both levels pressed at t0
    const Batch next = keys.plan({{XK_Cyrillic_ef}}, 0, t0 + 10ms, row.handledUpTo);
    ASSERT_EQ(next.count, 1u);
    EXPECT_EQ(next.rewrites, (std::vector<std::uint8_t>{93}));
    EXPECT_EQ(next.notBefore, row.notBefore);
    EXPECT_EQ(next.unhandledUse, row.unhandledUse);
  }
}

// A pool with a history (batches planned and sent), then one more plan: the
// slots it gives, what it rewrites, how long the rewrites wait, and the keysyms
// every keycode is then to carry.
TEST(BorrowedKeys, APlanTakesLentSlotsThenTheFreeSlotUsedLongestAgoAndWaitsForPressedOnes) {
  using Time = BorrowedKeys::Clock::time_point;
  using Keysyms = std::pair<Keysym, Keysym>;
  struct Sent {
    std::vector<Request> requests;
    Time at;
  };
  struct Row {
    const char* what;
    std::vector<std::uint8_t> keycodes;
    std::vector<Sent> history;
    std::vector<Request> requests;
    std::size_t from;
    Time now;
    Time handledUpTo;
    std::vector<Slot> slots;  // as many as the batch serves
    std::vector<std::uint8_t> rewrites;
    Time notBefore;
    Time unhandledUse;
    std::vector<Keysyms> keysyms;  // of each keycode, in order
  };
  const Row rows[] = {
      {"a letter takes the first plain level, its upper case the Shift level", {93, 97}, {},
       {{kZhe}}, 0, t0, {},
       {{93, 0}}, {93}, t0, {}, {{kZhe, kZHE}, {0, 0}}},
      {"without a case, plain levels go before any Shift level", {93, 97}, {},
       {{'1'}, {'2'}, {'3'}}, 0, t0, {},
       {{93, 0}, {97, 0}, {93, 1}}, {93, 97}, t0, {}, {{'1', '3'}, {'2', '2'}}},
      {"with Shift held a character takes a whole key", {93, 97}, {},
       {{kZhe, kZHE}, {'1'}}, 0, t0, {},
       {{93, 1}, {97, 0}}, {93, 97}, t0, {}, {{kZhe, kZHE}, {'1', '1'}}},
      {"a Shift level never pressed goes before any pressed slot", {93, 97},
       {{{{'1'}, {'2'}}, t0}, {{{'2'}}, t0 + 1s}},
       {{'3'}}, 0, t0 + 2s, {},
       {{93, 1}}, {93}, t0 + 2s, {}, {{'1', '3'}, {'2', '2'}}},
      {"the slot pressed longest ago is taken, at once when the pause has passed", {93, 97},
       {{{{'1'}, {'2'}, {'3'}, {'4'}}, t0}, {{{'3'}, {'4'}, {'2'}}, t0 + 1s}},
       {{'5'}}, 0, t0 + 2s, {},
       {{93, 0}}, {93}, t0 + 2s, t0, {{'5', '3'}, {'2', '4'}}},
      {"a pressed Shift level keeps its keysym; the new one waits for the pause", {93},
       {{{{'1'}, {'2'}}, t0}},
       {{kZhe}}, 0, t0 + 10ms, {},
       {{93, 0}}, {93}, t0 + kPause, t0, {{kZhe, '2'}}},
      {"a key whose Shift level differs is rewritten for Shift held, at once once handled", {93},
       {{{{'1'}}, t0}},
       {{'1', '!'}}, 0, t0 + 10ms, t0,
       {{93, 1}}, {93}, t0 + 10ms, {}, {{'1', '!'}}},
      {"the batch starts at from and stops at the first character without a slot", {93}, {},
       {{'1'}, {'2'}, {'3'}, {'1'}}, 1, t0, {},
       {{93, 0}, {93, 1}}, {93}, t0, {}, {{'2', '3'}}},
      {"no keycodes, no slots", {}, {}, {{'1'}}, 0, t0, {}, {}, {}, t0, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BorrowedKeys keys(kPause);
    keys.setKeycodes(row.keycodes);
    for (const Sent& sent : row.history) {
      const Batch batch = keys.plan(sent.requests, 0, sent.at, sent.at);
      ASSERT_EQ(batch.count, sent.requests.size()) << "the history fits the pool";
      keys.commit(batch, sent.at);
    }
    const Batch batch = keys.plan(row.requests, row.from, row.now, row.handledUpTo);
    EXPECT_EQ(batch.from, row.from);
    EXPECT_EQ(batch.count, row.slots.size());
    EXPECT_EQ(batch.slots, row.slots);
    EXPECT_EQ(batch.rewrites, row.rewrites);
    EXPECT_EQ(batch.notBefore, row.notBefore);
    EXPECT_EQ(batch.unhandledUse, row.unhandledUse);
    std::vector<Keysyms> keysyms;
    for (const std::uint8_t keycode : row.keycodes) keysyms.push_back(keys.keysymsOf(keycode));
    EXPECT_EQ(keysyms, row.keysyms);
  }
}

TEST(BorrowedKeys, WithoutSpareKeycodesNothingCanBeLent) {
  BorrowedKeys keys(kPause);
  keys.setKeycodes({});
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(keys.plan({{kZhe}}, 0, t0).count, 0u);
}

// What the server holds is what has to be given back at the end: a batch
// written but not yet committed (its keys still being sent) counts, one that
// waits for a slot and is dropped does not.
TEST(BorrowedKeys, TheLentKeycodesAreThoseWrittenNotThoseOfAPlanThatWaits) {
  BorrowedKeys keys(kPause);
  keys.setKeycodes({93});
  const Batch first = keys.plan({{kZhe}, {kZHE}}, 0, t0);
  EXPECT_EQ(keys.lentKeycodes(), (std::vector<std::uint8_t>{93})) << "written, its keys under way";
  keys.commit(first, t0);
  const Batch second = keys.plan({{0x3b1}}, 0, t0 + 1ms);
  ASSERT_EQ(second.notBefore, t0 + kPause) << "the new character needs a slot just used";
  keys.dropPlan();
  EXPECT_EQ(keys.lentKeycodes(), (std::vector<std::uint8_t>{93}));
  EXPECT_EQ(keys.keysymsOf(93), (std::pair<Keysym, Keysym>{kZhe, kZHE}))
      << "the keycode still holds what was written, not what the waiting plan wanted";
}

TEST(BorrowedKeys, AForgottenKeycodeIsWrittenAgainBeforeUse) {
  BorrowedKeys keys(kPause);
  keys.setKeycodes({93});
  keys.commit(keys.plan({{kZhe}}, 0, t0), t0);
  EXPECT_EQ(keys.lentKeycodes(), (std::vector<std::uint8_t>{93}));
  // Someone else changed keycode 93 (a new layout): it is empty again.
  keys.forget(93);
  keys.setKeycodes({93});
  const Batch again = keys.plan({{kZhe}}, 0, t0 + 1ms);
  EXPECT_EQ(again.rewrites, (std::vector<std::uint8_t>{93}));
  EXPECT_EQ(again.notBefore, t0 + 1ms);
}

}  // namespace
}  // namespace vornic::platform
