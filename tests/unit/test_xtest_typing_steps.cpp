// What the XTest injector sends for a key string, worked out from the string, a
// small keyboard map and the locks before anything reaches a server: the keys,
// the modifiers around them, the group switched and back, the locks turned off
// and put back, and the batches of lent keycodes.
#include <gtest/gtest.h>

// Qt's keyword macros (slots, signals) would rewrite our own names.
#define QT_NO_KEYWORDS
#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/keystring.h"
#include "platform/input/xtest/borrowed_keys.h"
#include "platform/input/xtest/server_keymap.h"
#include "platform/input/xtest/typing_steps.h"

namespace vornic::platform {
namespace {

using namespace std::chrono_literals;
using Key = ServerKeymap::Key;
using Fault = KeyStringPlan::Fault::Kind;

constexpr std::uint8_t kMod1 = 1u << 3;
constexpr Keysym kCapsLock = 0xffe5, kReturn = 0xff0d, kF4 = 0xffc1, kLeft = 0xff51;
constexpr Keysym kIsoNextGroup = 0xfe08;
constexpr Keysym kEf = 0x6c6, kEF = 0x6e6;  // Cyrillic_ef, _EF

// Indexes into the types list that usMap builds; the order here and there must stay the same. The
// enum is unscoped so that the names can be used as a group's type without a cast.
enum : std::size_t { kOneLevel, kTwoLevel, kAlphabetic, kAltLevel };

// The keyboard of a small server: the map as the injector reads it, the group
// locked now. Its keysymUnder reads a key the way the server does.
class FixtureKeyboard final : public TypingKeyboard {
 public:
  // typing_ is built from map_, not from the parameter, which has been moved from by then. This
  // relies on map_ being declared before typing_, since members are initialised in that order.
  FixtureKeyboard(ServerKeymap map, int lockedGroup)
      : map_(std::move(map)), typing_(buildTypingKeymap(map_)), lockedGroup_(lockedGroup) {}

  const KeyPositions& layout() const override { return typing_.layout; }
  // Takes the number of the modifier's bit, not its mask.
  std::uint8_t modifierKey(int bit) const override { return typing_.modifierKeys[static_cast<std::size_t>(bit)]; }
  std::uint8_t altKey() const override { return typing_.altKey; }
  // With the base and latched groups fixed at 0, the effective group is just the locked one.
  int effectiveGroup() const override { return lockedGroup_; }
  int baseAndLatchedGroup() const override { return 0; }
  // Finds the key, picks its group, then lets the group's type turn the modifiers into a level.
  // For keycode 11 of usMap, Shift alone (1) equals the first entry and gives level 1, 'A'. Shift
  // with Lock (3) equals neither entry, so the level stays 0 and gives 'a'.
  Keysym keysymUnder(std::uint8_t keycode, int group, std::uint8_t mods) const override {
    for (const Key& key : map_.keys) {
      // A key without groups is passed over as if absent; the modulo below would otherwise divide
      // by zero.
      if (key.keycode != keycode || key.groups.empty()) continue;
      // A group beyond the key's own wraps round, so the digit key with its one group reads the
      // same while group 1 is locked.
      const auto& g = key.groups[static_cast<std::size_t>(group) % key.groups.size()];
      const auto& type = map_.types[g.type];
      std::uint8_t typeMods = 0;
      // Collects the modifiers this type looks at. Others are masked out of the comparison below,
      // so Ctrl held with Shift still finds the Shift entry of a letter. Inactive entries count
      // here too, though they cannot choose a level.
      for (const auto& entry : type.entries) typeMods |= entry.mods;
      std::size_t level = 0;
      for (const auto& entry : type.entries) {
        if (entry.active && entry.mods == (mods & typeMods)) level = static_cast<std::size_t>(entry.level);
      }
      // A level the group has no keysym for reads as 0, the same answer as for an unknown keycode.
      return level < g.levels.size() ? g.levels[level] : 0;
    }
    return 0;
  }
  const std::vector<std::uint8_t>& spareKeycodes() const { return typing_.spareKeycodes; }

 private:
  ServerKeymap map_;
  TypingKeymap typing_;
  int lockedGroup_;
};

Key key(std::uint8_t keycode, std::vector<ServerKeymap::Group> groups, std::uint8_t modifiers = 0) {
  return {keycode, std::move(groups), GroupOverflow::Wrap, 0, modifiers};
}

// Keycodes 8 to 20: 8 and 9 hold nothing and may be lent.
ServerKeymap usMap() {
  ServerKeymap map;
  map.minKeycode = 8;
  map.maxKeycode = 20;
  // In the order of the enum above: no modifier matters; Shift gives level 1; Shift or Lock gives
  // level 1; Mod1 gives level 1.
  map.types = {{},
               {{{true, 1, kShiftMask}}},
               {{{true, 1, kShiftMask}, {true, 1, kLockMask}}},
               {{{true, 1, kMod1}}}};
  // Entry i holds keycode 10 + i. The maps derived from this one reach keys by index, so inserting
  // or reordering entries here would make them change the wrong key.
  map.keys = {
      key(10, {{kTwoLevel, {'1', '!'}}}),
      key(11, {{kAlphabetic, {'a', 'A'}}}),
      key(12, {{kOneLevel, {kKeysymShiftL}}}, kShiftMask),
      key(13, {{kOneLevel, {kKeysymControlL}}}, kControlMask),
      key(14, {{kOneLevel, {kKeysymAltL}}}, kMod1),
      key(15, {{kOneLevel, {kCapsLock}}}, kLockMask),
      key(16, {{kOneLevel, {' '}}}),
      key(17, {{kOneLevel, {kReturn}}}),
      key(18, {{kOneLevel, {kF4}}}),
      key(19, {{kOneLevel, {kLeft}}}),
      key(20, {{kTwoLevel, {'2', '@'}}}),
  };
  return map;
}

// us,ru: the letter key has a second group.
ServerKeymap usRuMap() {
  ServerKeymap map = usMap();
  map.groupCount = 2;
  // keys[1] is keycode 11, the letter. The other keys keep a single group and wrap to it in either
  // group.
  map.keys[1].groups.push_back({kAlphabetic, {kEf, kEF}});
  return map;
}

// us,ru where Shift pressed after Alt switches the group (grp:alt_shift_toggle).
ServerKeymap altShiftToggleMap() {
  ServerKeymap map = usRuMap();
  // With Mod1 down this key gives ISO_Next_Group instead of Shift, so a press of it after Alt
  // would switch the group. It still carries the Shift bit, which is why the expected steps lock
  // that bit (01) and clear it again around the letter.
  map.keys[2].groups[0] = {kAltLevel, {kKeysymShiftL, kIsoNextGroup}};
  return map;
}

// us,gr where the Alt key is Level 3 Shift in the second group, as Right Alt
// is in Greek.
ServerKeymap altIsLevel3InSecondGroupMap() {
  ServerKeymap map = usRuMap();
  map.keys[4].groups.push_back({kOneLevel, {kKeysymLevel3Shift}});
  return map;
}

// Fills keycodes 8 and 9, the two that usMap leaves free. They go in at the front to keep the list
// in keycode order, which moves the other entries up by two.
ServerKeymap withoutSpareKeycode() {
  ServerKeymap map = usMap();
  map.keys.insert(map.keys.begin(), {key(8, {{kOneLevel, {'8'}}}), key(9, {{kOneLevel, {'9'}}})});
  return map;
}

// Keycode 13 becomes a plain '3' key without modifier bits, so nothing provides Control, and the
// keycode is still occupied and cannot be lent.
ServerKeymap withoutControlKey() {
  ServerKeymap map = usMap();
  map.keys[3] = key(13, {{kOneLevel, {'3'}}});
  return map;
}

// A keysym that stands for no character shows as "?", so an odd lend is still visible in the
// transcript.
std::string utf8(Keysym keysym) {
  const char32_t c = characterOfKeysym(keysym);
  return c != 0 ? QString::fromUcs4(&c, 1).toStdString() : "?";
}

// Two digits and the terminating zero fill the buffer exactly; a wider value type would be cut
// short.
std::string hex(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

// The server's side, as far as typing changes it: the keys down, the locks, the
// locked group. Caps Lock toggles its lock when pressed.
struct ServerState {
  // down counts presses per keycode, so a key pressed twice and released once is still listed.
  std::uint8_t locks = 0;
  int group = 0;
  std::map<std::uint8_t, int> down;
};

struct Transcript {
  std::string steps;
  ServerState after;
  std::optional<KeyStringPlan::Fault> fault;
};

// Types keys as the injector does, with all lent slots free at once: the steps
// in words ("+a" press, "-a" release, "group 1", "locks 02=00", "lend 8=é/É"),
// and the server as they leave it.
Transcript type(const ServerKeymap& map, const std::string& keys, ServerState server) {
  static const std::map<std::uint8_t, std::string> names = {
      {10, "1"},     {11, "a"},    {12, "Shift"}, {13, "Ctrl"}, {14, "Alt"}, {15, "Caps"},
      {16, "space"}, {17, "Enter"}, {18, "F4"},   {19, "Left"}, {20, "2"},
  };
  Transcript out;
  const auto actions = parseKeyString(keys);
  EXPECT_TRUE(actions) << keys;
  if (!actions) return out;
  const FixtureKeyboard keyboard(map, server.group);
  BorrowedKeys borrowed(2s);
  borrowed.setKeycodes(keyboard.spareKeycodes());
  KeyStringPlan plan = planKeyString(*actions, keyboard, !borrowed.empty());
  if (plan.fault) {
    out.fault = plan.fault;
    return out;
  }
  const auto name = [&](std::uint8_t keycode) {
    const auto it = names.find(keycode);
    return it != names.end() ? it->second : "lent" + std::to_string(keycode);
  };
  const auto say = [&](const std::string& word) { out.steps += (out.steps.empty() ? "" : ", ") + word; };
  const auto lock = [&](std::uint8_t affect, std::uint8_t values) {
    server.locks = static_cast<std::uint8_t>((server.locks & ~affect) | (values & affect));
  };
  TypingRun run(std::move(plan));
  std::uint8_t lockedInsteadOfPressed = 0;
  std::vector<XTestStep> steps;
  std::function<void()> send = [&] {
    const std::vector<XTestStep> sent = std::exchange(steps, {});
    for (const XTestStep& step : sent) {
      std::string word;
      switch (step.kind) {
        case XTestStep::Kind::Press:
          word = "+" + name(step.keycode);
          ++server.down[step.keycode];
          if (step.keycode == 15) server.locks ^= kLockMask;
          break;
        case XTestStep::Kind::Release:
          word = "-" + name(step.keycode);
          if (--server.down[step.keycode] == 0) server.down.erase(step.keycode);
          break;
        case XTestStep::Kind::LockGroup:
          word = "group " + std::to_string(step.group);
          server.group = step.group;
          break;
        case XTestStep::Kind::LockModifiers:
          word = "locks " + hex(step.affect) + "=" + hex(step.values);
          lock(step.affect, step.values);
          break;
        case XTestStep::Kind::LockInsteadOfPress:
          word = "lock for press " + hex(step.affect);
          lock(step.affect, step.values);
          break;
        case XTestStep::Kind::NoteLocks:
          word = "guard " + hex(step.affect) + "=" + hex(step.values) + " group " + std::to_string(step.group);
          break;
        case XTestStep::Kind::Settle:
          word = "settle";
          break;
        case XTestStep::Kind::ReadLocks:
          word = "read locks";
          run.afterLockKey(server.locks, lockedInsteadOfPressed, steps);
          break;
      }
      say(word);
      if (!steps.empty()) send();
    }
  };
  run.start(server.locks, server.group, steps);
  send();
  auto sentAt = std::chrono::steady_clock::time_point{} + 1h;
  while (!run.done()) {
    if (run.needsLending()) {
      BorrowedKeys::Batch batch = borrowed.plan(run.plan().requests, run.nextRequest(), sentAt);
      EXPECT_GT(batch.count, 0u) << keys;
      if (batch.count == 0) return out;
      std::string word = batch.unhandledUse != decltype(sentAt){} ? "lend after proof" : "lend";
      for (const std::uint8_t keycode : batch.rewrites) {
        const auto [plain, shifted] = borrowed.keysymsOf(keycode);
        word += " " + std::to_string(keycode) + "=" + utf8(plain) + "/" + utf8(shifted);
      }
      say(word);
      run.lend(std::move(batch));
    }
    while (run.keyReady()) {
      run.nextKey(keyboard, lockedInsteadOfPressed, steps);
      send();
    }
    if (const auto batch = run.batchSent()) borrowed.commit(*batch, sentAt += 10ms);
  }
  for (const auto& [keycode, count] : server.down) say("still down: " + name(keycode));
  run.finish(keyboard, lockedInsteadOfPressed, steps);
  send();
  out.after = server;
  return out;
}

struct TypingCase {
  const char* what;
  ServerKeymap map;
  const char* keys;
  ServerState before;
  std::string steps;
  std::uint8_t locksAfter;
};

TEST(XTestTypingSteps, KeyStringsBecomeTheKeysModifiersGroupsAndLocksToSend) {
  const ServerState plain{};
  const ServerState capsOn{kLockMask, 0, {}};
  const ServerState shiftLockOn{kShiftMask, 0, {}};
  const ServerState secondGroup{0, 1, {}};
  const TypingCase cases[] = {
      {"plain ASCII: each key in turn, nothing else", usMap(), "a1 \n", plain,
       "guard 00=00 group 0, +a, -a, +1, -1, +space, -space, +Enter, -Enter", 0},
      {"Shift around each character that needs it, not around the rest", usMap(), "A!a", plain,
       "guard 00=00 group 0, +Shift, +a, -a, -Shift, +Shift, +1, -1, -Shift, +a, -a", 0},
      {"Caps Lock on: off while characters are typed, on again afterwards", usMap(), "aA", capsOn,
       "guard ff=02 group 0, locks 02=00, +a, -a, +Shift, +a, -a, -Shift, locks ff=02", kLockMask},
      {"Caps Lock on: an arrow key alone leaves the lock be", usMap(), "{LEFT}", capsOn,
       "guard 00=02 group 0, +Left, -Left", kLockMask},
      {"Shift Lock on: off even for keys without a character", usMap(), "{LEFT}", shiftLockOn,
       "guard ff=01 group 0, locks 01=00, +Left, -Left, locks ff=01", kShiftMask},
      {"the string's own Caps Lock is kept, and the rest still types as written", usMap(), "{CAPSLOCK}a",
       plain,
       "guard ff=00 group 0, +Caps, -Caps, read locks, guard ff=02 group 0, locks 02=00, +a, -a, locks ff=02",
       kLockMask},
      {"a character of the other group: switched to it and back", usRuMap(), "фa", plain,
       "guard 00=00 group 0, group 1, +a, -a, group 0, +a, -a", 0},
      {"in the other group already: back to it after a character of the first", usRuMap(), "aф", secondGroup,
       "guard 00=00 group 1, group 0, +a, -a, group 1, +a, -a", 0},
      {"a character the layout lacks: a spare keycode lent before its key", usMap(), "aéa", plain,
       "guard 00=00 group 0, lend 8=é/É, +a, -a, +lent8, -lent8, +a, -a", 0},
      {"a lent character under Shift held by the string: its Shift level", usMap(), "+(é1)", plain,
       "guard 00=00 group 0, lend 8=é/É, +Shift, +lent8, -lent8, +1, -1, settle, -Shift", 0},
      {"more distinct lent characters than slots: the next batch waits for the client", usMap(), "äöüßø",
       plain,
       "guard 00=00 group 0, lend 8=ä/ü 9=ö/ß, +lent8, -lent8, +lent9, -lent9, +Shift, +lent8, -lent8, "
       "-Shift, +Shift, +lent9, -lent9, -Shift, lend after proof 8=ø/ü, +lent8, -lent8",
       0},
      {"Ctrl held across a group of keys", usMap(), "^(a1)", plain,
       "guard 00=00 group 0, +Ctrl, +a, -a, +1, -1, settle, -Ctrl", 0},
      {"Alt and Shift held around a named key", usMap(), "%+{F4}", plain,
       "guard 00=00 group 0, +Alt, +Shift, +F4, -F4, settle, -Shift, -Alt", 0},
      {"a key named with a count", usMap(), "{ENTER 3}", plain,
       "guard 00=00 group 0, +Enter, -Enter, +Enter, -Enter, +Enter, -Enter", 0},
      {"Alt where its key is Level 3 in the active group: Alt locked instead", altIsLevel3InSecondGroupMap(),
       "%a", secondGroup, "guard 00=00 group 1, lock for press 08, group 0, +a, -a, settle, locks 08=00, group 1", 0},
      {"and pressed where its key is Alt", altIsLevel3InSecondGroupMap(), "%a", plain,
       "guard 00=00 group 0, +Alt, +a, -a, settle, -Alt, group 0", 0},
      {"Shift after Alt would switch the group: locked instead, and the group put back", altShiftToggleMap(),
       "%+a", plain,
       "guard 00=00 group 0, +Alt, lock for press 01, +a, -a, settle, locks 01=00, -Alt, group 0", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const Transcript typed = type(row.map, row.keys, row.before);
    EXPECT_FALSE(typed.fault);
    EXPECT_EQ(typed.steps, row.steps);
    EXPECT_EQ(static_cast<int>(typed.after.locks), row.locksAfter);
    EXPECT_EQ(typed.after.group, row.before.group);
    EXPECT_TRUE(typed.after.down.empty());
  }
}

TEST(XTestTypingSteps, AStringTheKeyboardCannotTypeFailsWholeNamingTheFirstKeyItLacks) {
  const struct {
    const char* what;
    ServerKeymap map;
    const char* keys;
    Fault kind;
    // Both strings begin with an 'a' that could be typed, so the empty transcript shows that
    // nothing is sent ahead of the fault. In "aéü" two characters are missing and the first must
    // be the one named.
    KeyAction action;
  } cases[] = {
      {"no spare keycode for a character the layout lacks", withoutSpareKeycode(), "aéü", Fault::NothingToLend,
       {KeyAction::Type::Tap, NamedKey::None, U'é', Modifier::Shift}},
      {"no key for a modifier of the string", withoutControlKey(), "a^c", Fault::NoModifierKey,
       {KeyAction::Type::ModifierDown, NamedKey::None, 0, Modifier::Control}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const Transcript typed = type(row.map, row.keys, ServerState{});
    ASSERT_TRUE(typed.fault);
    EXPECT_EQ(typed.fault->kind, row.kind);
    EXPECT_EQ(typed.fault->action, row.action);
    EXPECT_EQ(typed.steps, "");
  }
}

}  // namespace
}  // namespace vornic::platform
