#include "platform/input/xtest/server_keymap.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace vornic::platform {

namespace {

constexpr unsigned kRealMods = 8;

// The modifiers of a level that the XTest backend can press itself: Shift and
// the level shifts. A level that needs Control, Alt or a lock is not used for
// typing a character (the client would see a shortcut, or the lock is off).
std::optional<std::uint8_t> levelMods(const ServerKeymap::KeyType& type, int level, unsigned pressable) {
  if (level == 0) return 0;
  std::optional<std::uint8_t> best;
  for (const auto& entry : type.entries) {
    if (!entry.active || entry.level != level) continue;
    const unsigned mask = entry.mods;
    if ((mask & ~pressable) != 0) continue;
    if (!best || std::popcount(mask) < std::popcount(*best)) best = static_cast<std::uint8_t>(mask);
  }
  return best;
}

Keysym firstKeysym(const ServerKeymap::Key& key) {
  if (key.groups.empty() || key.groups.front().levels.empty()) return 0;
  return key.groups.front().levels.front();
}

// The keys that press a modifier: Shift, Control and Alt for key strings, the
// level shifts for the levels they select. Where two keys set one bit, the one
// with the lower keycode counts. Returns the bits Shift and the level shifts set.
unsigned findModifierKeys(const ServerKeymap& map, TypingKeymap& out) {
  unsigned pressable = 0;
  for (const Keysym wanted : {kKeysymShiftR, kKeysymShiftL, kKeysymControlR, kKeysymControlL, kKeysymAltR,
                              kKeysymAltL, kKeysymLevel5Shift, kKeysymLevel3Shift}) {
    for (auto key = map.keys.rbegin(); key != map.keys.rend(); ++key) {
      if (firstKeysym(*key) != wanted) continue;
      if (wanted == kKeysymAltL || wanted == kKeysymAltR) out.altKey = key->keycode;
      for (unsigned bit = 0; bit < kRealMods; ++bit) {
        if ((key->modifiers & (1u << bit)) == 0) continue;
        out.modifierKeys[bit] = key->keycode;
        if (wanted == kKeysymShiftL || wanted == kKeysymShiftR || wanted == kKeysymLevel3Shift ||
            wanted == kKeysymLevel5Shift) {
          pressable |= 1u << bit;
        }
      }
    }
  }
  return pressable & ~static_cast<unsigned>(kLockMask | kControlMask);
}

void addKey(const ServerKeymap& map, const ServerKeymap::Key& key, unsigned pressable, KeyPositions& layout) {
  const std::uint8_t code = key.keycode;
  layout.setKeyGroups(code, KeyGroups{static_cast<std::uint8_t>(key.groups.size()), key.overflow, key.redirectGroup});
  for (std::size_t group = 0; group < key.groups.size(); ++group) {
    const ServerKeymap::Group& g = key.groups[group];
    for (std::size_t level = 0; level < g.levels.size(); ++level) {
      const Keysym keysym = g.levels[level];
      if (keysym == 0) continue;
      const auto mods = g.type < map.types.size()
                            ? levelMods(map.types[g.type], static_cast<int>(level), pressable)
                            : std::nullopt;
      if (!mods) {
        layout.markUsed(code);
        continue;
      }
      layout.add(KeyPlace{code, static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(level), *mods}, keysym);
    }
  }
}

}  // namespace

TypingKeymap buildTypingKeymap(const ServerKeymap& map) {
  TypingKeymap out;
  out.layout.setKeycodeRange(map.minKeycode, map.maxKeycode);
  out.layout.setGroupCount(std::max(1, map.groupCount));
  std::array<bool, 256> ours{};
  for (const std::uint8_t keycode : map.ownKeycodes) ours[keycode] = true;

  const unsigned pressable = findModifierKeys(map, out);

  auto key = map.keys.begin();
  for (int keycode = map.minKeycode; keycode <= map.maxKeycode; ++keycode) {
    const auto code = static_cast<std::uint8_t>(keycode);
    while (key != map.keys.end() && key->keycode < keycode) ++key;
    if (ours[code]) {
      out.layout.markUsed(code);
      continue;
    }
    if (key != map.keys.end() && key->keycode == keycode) {
      addKey(map, *key, pressable, out.layout);
    } else {
      out.layout.setKeyGroups(code, KeyGroups{0, GroupOverflow::Wrap, 0});
    }
  }

  out.spareKeycodes = out.layout.spareKeycodes();
  for (int keycode = 0; keycode < 256; ++keycode) {
    if (ours[static_cast<std::size_t>(keycode)]) out.spareKeycodes.push_back(static_cast<std::uint8_t>(keycode));
  }
  std::sort(out.spareKeycodes.begin(), out.spareKeycodes.end());
  return out;
}

}  // namespace vornic::platform
