#pragma once
// The X server's keyboard map as plain data, and what typing needs from it: where
// each keysym sits, the keycodes that are free to lend, and the keys that press
// each modifier. Read from the server in xkb_keymap.cpp; built here without X11.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/input/key_positions.h"

namespace vornic::platform {

// Keysyms of the keys that press modifiers, as the X protocol numbers them.
inline constexpr Keysym kKeysymShiftL = 0xffe1, kKeysymShiftR = 0xffe2;
inline constexpr Keysym kKeysymControlL = 0xffe3, kKeysymControlR = 0xffe4;
inline constexpr Keysym kKeysymAltL = 0xffe9, kKeysymAltR = 0xffea;
inline constexpr Keysym kKeysymLevel3Shift = 0xfe03, kKeysymLevel5Shift = 0xfe11;

struct ServerKeymap {
  // A key type: which real modifiers select which level.
  struct KeyType {
    struct Entry {
      bool active = true;
      int level = 0;
      std::uint8_t mods = 0;  // real modifier bits
    };
    std::vector<Entry> entries;
  };
  struct Group {
    std::size_t type = 0;        // into types
    std::vector<Keysym> levels;  // 0: no symbol
  };
  struct Key {
    std::uint8_t keycode = 0;
    std::vector<Group> groups;
    GroupOverflow overflow = GroupOverflow::Wrap;
    std::uint8_t redirectGroup = 0;
    std::uint8_t modifiers = 0;  // the real modifiers the key sets
  };

  int minKeycode = 8;
  int maxKeycode = 255;
  int groupCount = 1;
  std::vector<KeyType> types;
  std::vector<Key> keys;  // ascending by keycode; a keycode left out has no keysym
  // Keycodes lent by this program that still hold what it gave them: they count
  // as spare, and are not part of the layout.
  std::vector<std::uint8_t> ownKeycodes;
};

struct TypingKeymap {
  KeyPositions layout;
  std::vector<std::uint8_t> spareKeycodes;  // ascending
  // By real modifier bit: the keycode that sets it (Shift, Control, Alt and the
  // level shifts only), or 0.
  std::array<std::uint8_t, 8> modifierKeys{};
  std::uint8_t altKey = 0;  // Alt_L, else Alt_R, or 0
};

TypingKeymap buildTypingKeymap(const ServerKeymap& map);

}  // namespace vornic::platform
