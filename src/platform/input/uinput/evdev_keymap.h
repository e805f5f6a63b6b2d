#pragma once
// Characters as the key presses that produce them under a keyboard layout, in the
// kernel's key codes: what a virtual keyboard sends so that the compositor, which
// applies the layout, delivers the character.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/input/uinput/keyboard_layout.h"

namespace vornic::platform {

// One key and the modifiers held around it.
struct KeyStroke {
  std::uint16_t code = 0;  // KEY_* of <linux/input-event-codes.h>
  bool shift = false;
  bool level3 = false;     // AltGr
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The locks as the compositor holds them, as far as they are known.
struct LockState {
  bool capsLock = false;
  bool numLock = false;
};

class EvdevKeymap {
 public:
  // Key codes the virtual keyboard offers, and so the only ones looked at here.
  static constexpr std::uint16_t kFirstKey = 1;    // KEY_ESC
  static constexpr std::uint16_t kLastKey = 248;   // KEY_MICMUTE

  explicit EvdevKeymap(KeymapPtr keymap);

  // The strokes that type cp with these locks: one as a rule; a dead key and Space
  // where the layout has ^ ` or ~ only as a dead key. Empty when the layout cannot
  // produce cp at all. Only the first layout group counts: the active group of a
  // Wayland compositor cannot be read.
  std::vector<KeyStroke> strokesFor(char32_t cp, LockState locks) const;

  // The key that selects the third level (AltGr), 0 when the layout has none.
  std::uint16_t level3Key() const { return level3Key_; }

 private:
  using Table = std::unordered_map<char32_t, KeyStroke>;
  const Table& tableFor(LockState locks) const;
  Table buildTable(LockState locks) const;

  KeymapPtr keymap_;
  std::uint16_t level3Key_ = 0;
  mutable std::array<std::optional<Table>, 4> tables_;  // by caps + 2 * num
};

}  // namespace vornic::platform
