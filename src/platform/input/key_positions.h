#pragma once
// Where each character and keysym sits on the keyboard: keycode, the key's own
// group and level, and the modifiers that select the level. Pure data, filled
// from the X server's XKB map by the XTest backend and from tables in tests.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vornic::platform {

using Keysym = std::uint32_t;

// Real modifier bits, as X numbers them.
inline constexpr std::uint8_t kShiftMask = 1u << 0;
inline constexpr std::uint8_t kLockMask = 1u << 1;
inline constexpr std::uint8_t kControlMask = 1u << 2;

struct KeyPlace {
  std::uint8_t keycode = 0;
  std::uint8_t group = 0;  // the key's own group, from 0
  std::uint8_t level = 0;  // from 0
  std::uint8_t mods = 0;   // real modifiers to hold for that level (no locks)
  friend bool operator==(const KeyPlace&, const KeyPlace&) = default;
};

// What a key does when the keyboard's group is beyond the key's own groups.
enum class GroupOverflow : std::uint8_t { Wrap, Clamp, Redirect };

struct KeyGroups {
  std::uint8_t count = 0;
  GroupOverflow overflow = GroupOverflow::Wrap;
  std::uint8_t redirectTo = 0;
};

class KeyPositions {
 public:
  // Where a keysym was found; lockGroup >= 0 when the keyboard's group must be
  // switched to it for that key (and back afterwards).
  struct Found {
    KeyPlace place;
    int lockGroup = -1;
  };

  void setKeycodeRange(int minKeycode, int maxKeycode);
  void setGroupCount(int groups) { groupCount_ = groups; }
  int groupCount() const { return groupCount_; }
  void setKeyGroups(std::uint8_t keycode, KeyGroups groups);
  // Adds one keysym of the map. Keysyms without a character (keypad digits
  // included, which terminals treat as keypad keys) are found only by keysym.
  void add(const KeyPlace& place, Keysym keysym);
  // Marks a keycode as carrying keysyms that this layout does not index (one
  // the injector has borrowed, say), so that it is not counted as spare.
  void markUsed(std::uint8_t keycode);

  // The group key keycode reads while the keyboard's group is effectiveGroup.
  int keyGroup(std::uint8_t keycode, int effectiveGroup) const;

  // The best place to type character c while effectiveGroup is active: in that
  // group if it is there, else in another group, fewest modifiers first.
  std::optional<Found> findCharacter(char32_t c, int effectiveGroup) const;
  // The same for a keysym; plainOnly: only where no modifier is needed.
  std::optional<Found> findKeysym(Keysym keysym, int effectiveGroup, bool plainOnly) const;

  // Keycodes without any keysym, in ascending order.
  std::vector<std::uint8_t> spareKeycodes() const;

 private:
  std::optional<Found> best(const std::vector<KeyPlace>& places, int effectiveGroup,
                            bool plainOnly) const;

  int minKeycode_ = 8;
  int maxKeycode_ = 255;
  int groupCount_ = 1;
  KeyGroups keyGroups_[256] = {};
  bool used_[256] = {};
  std::unordered_map<char32_t, std::vector<KeyPlace>> byCharacter_;
  std::unordered_map<Keysym, std::vector<KeyPlace>> byKeysym_;
};

// The character a keysym types, or 0 (libxkbcommon's mapping).
char32_t characterOfKeysym(Keysym keysym);
// The keysym that names character c: the legacy name where one exists (such as
// Cyrillic_zhe), else the Unicode keysym.
Keysym keysymOfCharacter(char32_t c);
// The keysym to give a lent keycode for character c, or 0 when none reads as c:
// Latin-1 has its own keysyms, every other character its Unicode keysym
// (0x1000000 + c). Clients differ in how they read many legacy names (Hangul
// jamo, box drawing, technical signs), never in how they read these.
Keysym lentKeysymOf(char32_t c);
// The keysym Shift turns a lent keysym into (its upper case, itself lendable),
// or the keysym itself.
Keysym upperCaseKeysym(Keysym keysym);

}  // namespace vornic::platform
