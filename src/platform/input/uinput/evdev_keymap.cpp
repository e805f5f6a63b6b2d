#include "platform/input/uinput/evdev_keymap.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace vornic::platform {

namespace {

// X keycodes are the kernel's key codes plus 8, under every layout of the evdev rules.
constexpr xkb_keycode_t kXkbOffset = 8;

struct StateDeleter {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

bool isKeypad(std::uint16_t code) {
  return (code >= KEY_KP7 && code <= KEY_KPDOT) || code == KEY_KPASTERISK ||
         code == KEY_KPENTER || code == KEY_KPSLASH || code == KEY_KPEQUAL ||
         code == KEY_KPPLUSMINUS || code == KEY_KPCOMMA || code == KEY_KPJPCOMMA ||
         code == KEY_KPLEFTPAREN || code == KEY_KPRIGHTPAREN;
}

void tap(xkb_state* state, std::uint16_t code) {
  xkb_state_update_key(state, code + kXkbOffset, XKB_KEY_DOWN);
  xkb_state_update_key(state, code + kXkbOffset, XKB_KEY_UP);
}

// Spacing accents that a layout may offer only as dead keys: the dead key followed
// by Space gives them in every common compose table.
struct DeadSpacing {
  xkb_keysym_t dead;
  char32_t character;
};
constexpr DeadSpacing kDeadSpacing[] = {
    {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_grave, U'`'},
    {XKB_KEY_dead_tilde, U'~'},
};

}  // namespace

EvdevKeymap::EvdevKeymap(KeymapPtr keymap) : keymap_(std::move(keymap)) {
  for (std::uint16_t code = kFirstKey; code <= kLastKey; ++code) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_.get(), code + kXkbOffset, 0, 0, &syms) == 1 &&
        syms[0] == XKB_KEY_ISO_Level3_Shift) {
      level3Key_ = code;
      if (code == KEY_RIGHTALT) break;  // where AltGr is on most keyboards
    }
  }
}

const EvdevKeymap::Table& EvdevKeymap::tableFor(LockState locks) const {
  auto& slot = tables_[static_cast<std::size_t>(locks.capsLock) + 2 * static_cast<std::size_t>(locks.numLock)];
  if (!slot) slot = buildTable(locks);
  return *slot;
}

// Presses every key under each modifier combination, from the cheapest, with a
// state that has the locks as given, and keeps the first way found to each
// character. The keypad comes last: in some programs its keys are not characters.
EvdevKeymap::Table EvdevKeymap::buildTable(LockState locks) const {
  Table table;
  std::unordered_map<char32_t, int> costs;
  struct Combination {
    bool shift;
    bool level3;
  };
  const Combination combinations[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (int rank = 0; rank < 4; ++rank) {
    const Combination c = combinations[rank];
    if (c.level3 && level3Key_ == 0) continue;
    const StatePtr state(xkb_state_new(keymap_.get()));
    if (!state) continue;
    if (locks.capsLock) tap(state.get(), KEY_CAPSLOCK);
    if (locks.numLock) tap(state.get(), KEY_NUMLOCK);
    if (c.shift) xkb_state_update_key(state.get(), KEY_LEFTSHIFT + kXkbOffset, XKB_KEY_DOWN);
    if (c.level3) xkb_state_update_key(state.get(), level3Key_ + kXkbOffset, XKB_KEY_DOWN);
    for (std::uint16_t code = kFirstKey; code <= kLastKey; ++code) {
      const char32_t cp = xkb_state_key_get_utf32(state.get(), code + kXkbOffset);
      if (cp < 0x20 || cp == 0x7F) continue;  // none, or a control such as Enter
      const int cost = rank + (isKeypad(code) ? 10 : 0);
      const auto known = costs.find(cp);
      if (known != costs.end() && known->second <= cost) continue;
      costs[cp] = cost;
      table[cp] = KeyStroke{code, c.shift, c.level3};
    }
    // The dead keys of this combination, for the spacing accents.
    for (std::uint16_t code = kFirstKey; code <= kLastKey; ++code) {
      const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), code + kXkbOffset);
      for (const DeadSpacing& d : kDeadSpacing) {
        const char32_t marked = d.character | 0x80000000u;  // the dead key, not the character
        if (sym == d.dead && !table.contains(marked)) table[marked] = KeyStroke{code, c.shift, c.level3};
      }
    }
  }
  return table;
}

std::vector<KeyStroke> EvdevKeymap::strokesFor(char32_t cp, LockState locks) const {
  const Table& table = tableFor(locks);
  if (const auto it = table.find(cp); it != table.end()) return {it->second};
  for (const DeadSpacing& d : kDeadSpacing) {
    if (d.character != cp) continue;
    const auto dead = table.find(cp | 0x80000000u);
    const auto space = table.find(U' ');
    if (dead != table.end() && space != table.end()) return {dead->second, space->second};
  }
  return {};
}

}  // namespace vornic::platform
