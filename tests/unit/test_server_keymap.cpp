// What the XTest backend makes of the X server's keyboard map, given as plain
// data: where characters sit, which keycodes are spare, which keys press which
// modifier.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/input/xtest/server_keymap.h"

namespace vornic::platform {
namespace {

using Key = ServerKeymap::Key;
using Group = ServerKeymap::Group;

// The shift counts are also the indexes into the modifierKeys arrays below: a key for kMod4 is
// expected at index 6, one for kMod5 at index 7.
constexpr std::uint8_t kMod1 = 1u << 3, kMod4 = 1u << 6, kMod5 = 1u << 7;
constexpr Keysym kEuro = 0x20ac, kEf = 0x6c6, kEF = 0x6e6;  // EuroSign, Cyrillic_ef, _EF

// Key types as a server names them, by index.
enum : std::size_t { kOneLevel, kTwoLevel, kAlphabetic, kFourLevel, kControlLevel };
// The order must follow the enum above, since keys refer to their type by index. Each entry pairs
// a level, counted from 0, with the modifiers that select it; level 0 needs no entry. With
// FOUR_LEVEL, Mod5 alone gives level 2, which is where keycode 16 has the euro sign.
std::vector<ServerKeymap::KeyType> standardTypes() {
  return {
      {},                                                                    // ONE_LEVEL
      {{{true, 1, kShiftMask}}},                                             // TWO_LEVEL
      {{{true, 1, kShiftMask}, {true, 1, kLockMask}}},                       // ALPHABETIC
      {{{true, 1, kShiftMask}, {true, 2, kMod5}, {true, 3, kShiftMask | kMod5}}},  // FOUR_LEVEL
      {{{true, 1, kControlMask}}},                                           // level 2 under Control
  };
}

// With modifiers left at 0 the key presses no modifier. Groups beyond the key's own wrap round, so
// a key with one group reads the same under a second one.
Key key(std::uint8_t keycode, std::vector<Group> groups, std::uint8_t modifiers = 0) {
  return {keycode, std::move(groups), GroupOverflow::Wrap, 0, modifiers};
}

// Keycodes 8 to 20; 8, 9 and 19 hold nothing.
ServerKeymap usMap(std::uint8_t altModifier = kMod1) {
  // Keys are listed by rising keycode, and the variants below reach them by position: index 1 is
  // keycode 11, index 5 is keycode 15. Adding or moving an entry here means adjusting those
  // indexes.
  ServerKeymap map;
  map.minKeycode = 8;
  map.maxKeycode = 20;
  map.types = standardTypes();
  map.keys = {
      key(10, {{kTwoLevel, {'1', '!'}}}),
      key(11, {{kAlphabetic, {'a', 'A'}}}),
      key(12, {{kOneLevel, {kKeysymShiftL}}}, kShiftMask),
      key(13, {{kOneLevel, {kKeysymControlL}}}, kControlMask),
      key(14, {{kOneLevel, {kKeysymAltL}}}, altModifier),
      key(15, {{kOneLevel, {kKeysymLevel3Shift}}}, kMod5),
      key(16, {{kFourLevel, {'e', 'E', kEuro, 0}}}),
      key(17, {{kOneLevel, {kKeysymAltR}}}, altModifier),
      key(18, {{kControlLevel, {'x', 'X'}}}),
      key(20, {{kOneLevel, {' '}}}),
  };
  return map;
}

// Only keycode 11 gains a second group. The others keep one, which lets the test tell a character
// that needs a group lock from one that does not.
ServerKeymap usRuMap() {
  ServerKeymap map = usMap();
  map.groupCount = 2;
  map.keys[1].groups.push_back({kAlphabetic, {kEf, kEF}});
  return map;
}

ServerKeymap withoutLevel3Key() {
  ServerKeymap map = usMap();
  map.keys[5].groups[0].levels = {'q'};  // 15: the level-3 shift gives way to a letter
  // The keysym and the modifier bit both have to go: no key may press Mod5, or the case would not
  // show the third level out of reach.
  map.keys[5].modifiers = 0;
  return map;
}

// Fills the three gaps, 8, 9 and 19, so every keycode from 8 to 20 holds a key.
ServerKeymap withoutSpareKeycode() {
  ServerKeymap map = usMap();
  map.keys.insert(map.keys.begin(), {key(8, {{kOneLevel, {'8'}}}), key(9, {{kOneLevel, {'9'}}})});
  // One before the end puts 19 ahead of 20 and leaves 20 last, which withOwnKeycodes relies on.
  map.keys.insert(map.keys.end() - 1, key(19, {{kOneLevel, {'-'}}}));
  return map;
}

// Starting from a full keyboard leaves 20 as the only keycode that can be reported spare, and its
// being listed as ours is the only reason for it.
ServerKeymap withOwnKeycodes() {
  ServerKeymap map = withoutSpareKeycode();
  map.keys.back().groups[0].levels = {kEf};  // 20: lent by us, still ours
  map.ownKeycodes = {20};
  return map;
}

// Takes 19 out of the spare keycodes and gives Alt_L a second key, while 14 is still expected for
// Mod1 and for Alt.
ServerKeymap withTwoAltKeys() {
  ServerKeymap map = usMap();
  map.keys.insert(map.keys.end() - 1, key(19, {{kOneLevel, {kKeysymAltL}}}, kMod1));
  return map;
}

// A lockGroup of -1 means the character can be typed without changing the active group. It is not
// compared when place is nullopt.
struct Place {
  char32_t character;
  int activeGroup;
  std::optional<KeyPlace> place;  // nullopt: not typed from the layout
  int lockGroup;
};

struct MapCase {
  const char* what;
  ServerKeymap map;
  std::vector<Place> places;
  std::vector<std::uint8_t> spare;
  std::array<std::uint8_t, 8> modifierKeys;  // by real modifier bit
  std::uint8_t altKey;
};

// In the us,ru case, 'a' with group 1 active is found in group 0 of keycode 11, so group 0 has to
// be locked; '1' comes from a key with one group and needs no lock. With Alt on Mod4, index 3 of
// modifierKeys is empty and index 6 holds 14, yet altKey remains 14.
TEST(ServerKeymap, BuildsWhereCharactersSitTheSpareKeycodesAndTheModifierKeys) {
  const MapCase cases[] = {
      {"us",
       usMap(),
       {{U'1', 0, KeyPlace{10, 0, 0, 0}, -1},
        {U'A', 0, KeyPlace{11, 0, 1, kShiftMask}, -1},
        {U'€', 0, KeyPlace{16, 0, 2, kMod5}, -1},
        {U'E', 0, KeyPlace{16, 0, 1, kShiftMask}, -1},
        {U'x', 0, KeyPlace{18, 0, 0, 0}, -1},
        {U'X', 0, std::nullopt, -1},  // only under Control: a shortcut, not a character
        {U'ф', 0, std::nullopt, -1}},
       {8, 9, 19},
       {12, 0, 13, 14, 0, 0, 0, 15},  // Alt_L before Alt_R
       14},
      {"us,ru: the second group's letters lock that group",
       usRuMap(),
       {{U'ф', 0, KeyPlace{11, 1, 0, 0}, 1},
        {U'Ф', 1, KeyPlace{11, 1, 1, kShiftMask}, -1},
        {U'a', 1, KeyPlace{11, 0, 0, 0}, 0},
        {U'1', 1, KeyPlace{10, 0, 0, 0}, -1}},  // one group: read under every group
       {8, 9, 19},
       {12, 0, 13, 14, 0, 0, 0, 15},
       14},
      {"Alt on Mod4",
       usMap(kMod4),
       {{U'€', 0, KeyPlace{16, 0, 2, kMod5}, -1}},
       {8, 9, 19},
       {12, 0, 13, 0, 0, 0, 14, 15},
       14},
      {"without a level-3 key the third level is out of reach",
       withoutLevel3Key(),
       {{U'€', 0, std::nullopt, -1}, {U'q', 0, KeyPlace{15, 0, 0, 0}, -1}},
       {8, 9, 19},
       {12, 0, 13, 14, 0, 0, 0, 0},
       14},
      {"of two keys with one modifier keysym, the lower keycode", withTwoAltKeys(), {}, {8, 9},
       {12, 0, 13, 14, 0, 0, 0, 15}, 14},
      {"no spare keycode", withoutSpareKeycode(), {{U'8', 0, KeyPlace{8, 0, 0, 0}, -1}}, {},
       {12, 0, 13, 14, 0, 0, 0, 15}, 14},
      {"a lent keycode still ours is spare and not part of the layout",
       withOwnKeycodes(),
       {{U'ф', 0, std::nullopt, -1}},
       {20},
       {12, 0, 13, 14, 0, 0, 0, 15},
       14},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TypingKeymap built = buildTypingKeymap(c.map);
    for (const Place& p : c.places) {
      const auto found = built.layout.findCharacter(p.character, p.activeGroup);
      const std::string where = "U+" + std::to_string(static_cast<unsigned>(p.character)) + " in group " +
                                std::to_string(p.activeGroup);
      // Fatal on purpose: past this point both sides agree, so one check of found is enough before
      // both are dereferenced.
      ASSERT_EQ(found.has_value(), p.place.has_value()) << where;
      if (!found) continue;
      EXPECT_EQ(found->place, *p.place) << where;
      EXPECT_EQ(found->lockGroup, p.lockGroup) << where;
    }
    // A layout has at least one group, even for a map that sets no group count.
    EXPECT_EQ(built.layout.groupCount(), std::max(1, c.map.groupCount));
    EXPECT_EQ(built.spareKeycodes, c.spare);
    EXPECT_EQ(built.modifierKeys, c.modifierKeys);
    EXPECT_EQ(built.altKey, c.altKey);
  }
}

}  // namespace
}  // namespace vornic::platform
