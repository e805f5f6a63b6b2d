/*
 * Finds which key, with which modifiers and group, produces a character or keysym. The caller
 * first records the keycode range, each key's groups and its places; add files every place under
 * its keysym and, where it types a character, under that too. The find methods then take the
 * matching list and let best choose the cheapest place for the current group. spareKeycodes relies
 * on the same records, so it is right only once the whole keymap is in.
 */
#include "platform/input/key_positions.h"

#include <bit>
#include <tuple>

#include <xkbcommon/xkbcommon.h>

namespace vornic::platform {

namespace {

bool isKeypadKeysym(Keysym keysym) { return keysym >= 0xFF80 && keysym <= 0xFFBD; }

}  // namespace

char32_t characterOfKeysym(Keysym keysym) { return xkb_keysym_to_utf32(keysym); }

Keysym keysymOfCharacter(char32_t c) { return xkb_utf32_to_keysym(c); }

// Gives 0 for what cannot be lent. Latin-1 characters are their own keysyms, so é is 0xE9, while €
// (U+20AC) becomes 0x010020AC.
Keysym lentKeysymOf(char32_t c) {
  constexpr Keysym kUnicodeKeysyms = 0x01000000;
  // Control characters and surrogates have keysyms of a sort, but no key types them.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  const Keysym keysym = c <= 0xFF ? static_cast<Keysym>(c) : kUnicodeKeysyms + static_cast<Keysym>(c);
  // Both ways: the keysym reads back as exactly c.
  return characterOfKeysym(keysym) == c ? keysym : 0;
}

Keysym upperCaseKeysym(Keysym keysym) {
  // These are the two forms lentKeysymOf produces.
  const bool lendable = keysym <= 0xFF || (keysym & 0xFF000000u) == 0x01000000u;
  if (!lendable) return xkb_keysym_to_upper(keysym);  // a legacy name, upper case as it is
  // Through the Unicode keysym, which libxkbcommon cases right across Latin-1's
  // edge (ÿ to Ÿ), and back to a keysym that can be lent.
  const char32_t c = characterOfKeysym(keysym);
  if (c == 0) return keysym;
  // For ÿ, c is 0xFF, the keysym 0x010000FF goes in, 0x01000178 comes out, and its character
  // U+0178 gives the same keysym again.
  const Keysym lent = lentKeysymOf(characterOfKeysym(xkb_keysym_to_upper(0x01000000u + c)));
  return lent != 0 ? lent : keysym;
}

void KeyPositions::setKeycodeRange(int minKeycode, int maxKeycode) {
  minKeycode_ = minKeycode;
  maxKeycode_ = maxKeycode;
}

void KeyPositions::setKeyGroups(std::uint8_t keycode, KeyGroups groups) {
  keyGroups_[keycode] = groups;
}

void KeyPositions::markUsed(std::uint8_t keycode) { used_[keycode] = true; }

void KeyPositions::add(const KeyPlace& place, Keysym keysym) {
  // An empty level does not make its key used, so a key with no keysyms at all stays spare unless
  // markUsed is called for it.
  if (keysym == 0) return;
  used_[place.keycode] = true;
  byKeysym_[keysym].push_back(place);
  // Keypad keys stay out of the character table, so a digit is never typed with a key whose
  // meaning hangs on Num Lock.
  if (isKeypadKeysym(keysym)) return;
  const char32_t c = characterOfKeysym(keysym);
  // Return, Tab and other control keys can be found by keysym only.
  if (c >= 0x20 && c != 0x7F) byCharacter_[c].push_back(place);
}

// Maps the keyboard's group to the one this key uses when it has fewer. With 3 groups and
// effective group 4, Clamp gives 2, Wrap gives 4 % 3 = 1, and Redirect gives its target, or 0 if
// that is not below 3.
int KeyPositions::keyGroup(std::uint8_t keycode, int effectiveGroup) const {
  const KeyGroups& groups = keyGroups_[keycode];
  const int count = groups.count;
  if (count <= 0) return 0;
  if (effectiveGroup < count) return effectiveGroup;
  switch (groups.overflow) {
    case GroupOverflow::Clamp: return count - 1;
    case GroupOverflow::Redirect: return groups.redirectTo < count ? groups.redirectTo : 0;
    case GroupOverflow::Wrap: break;
  }
  return effectiveGroup % count;
}

std::optional<KeyPositions::Found> KeyPositions::best(const std::vector<KeyPlace>& places,
                                                          int effectiveGroup,
                                                          bool plainOnly) const {
  // Cost: a group switch first, then how many modifiers, then the level.
  std::optional<Found> found;
  std::tuple<int, int, int> bestCost{};
  for (const KeyPlace& place : places) {
    if (plainOnly && place.mods != 0) continue;
    Found candidate{place, -1};
    // A switch helps only if the key, once in that group, really uses it; otherwise the place is
    // skipped.
    if (keyGroup(place.keycode, effectiveGroup) != place.group) {
      // Reachable by switching the keyboard to the key's own group.
      if (place.group >= groupCount_ || keyGroup(place.keycode, place.group) != place.group) continue;
      candidate.lockGroup = place.group;
    }
    // Compared from left to right: two modifiers in the current group, (0, 2, 3), beat a plain key
    // that needs a switch, (1, 0, 0).
    const std::tuple<int, int, int> cost{candidate.lockGroup >= 0 ? 1 : 0,
                                         std::popcount(place.mods), place.level};
    // Strictly less, so of equal places the one added first wins.
    if (!found || cost < bestCost) {
      found = candidate;
      bestCost = cost;
    }
  }
  return found;
}

std::optional<KeyPositions::Found> KeyPositions::findCharacter(char32_t c,
                                                                   int effectiveGroup) const {
  const auto it = byCharacter_.find(c);
  if (it == byCharacter_.end()) return std::nullopt;
  return best(it->second, effectiveGroup, false);
}

std::optional<KeyPositions::Found> KeyPositions::findKeysym(Keysym keysym, int effectiveGroup,
                                                                bool plainOnly) const {
  const auto it = byKeysym_.find(keysym);
  if (it == byKeysym_.end()) return std::nullopt;
  return best(it->second, effectiveGroup, plainOnly);
}

std::vector<std::uint8_t> KeyPositions::spareKeycodes() const {
  std::vector<std::uint8_t> spare;
  for (int keycode = minKeycode_; keycode <= maxKeycode_ && keycode < 256; ++keycode) {
    // X keycodes start at 8, and the loop's bound of 256 keeps the index within a one-byte
    // keycode.
    if (keycode >= 8 && !used_[keycode]) spare.push_back(static_cast<std::uint8_t>(keycode));
  }
  return spare;
}

}  // namespace vornic::platform
