#include "platform/input/xtest/xkb_keymap.h"

#include <algorithm>
#include <bit>
#include <optional>

// X11 headers last: their macros (None, Bool, ...) clash with names in ours.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vornic::platform {

namespace {

// The modifiers of a level that the XTest backend can press itself: Shift and
// the level shifts. A level that needs Control, Alt or a lock is not used for
// typing a character (the client would see a shortcut, or the lock is off).
constexpr unsigned kRealMods = 8;

std::optional<std::uint8_t> levelMods(const XkbKeyTypeRec& type, int level, unsigned pressable) {
  if (level == 0) return 0;
  std::optional<std::uint8_t> best;
  for (int i = 0; i < type.map_count; ++i) {
    const XkbKTMapEntryRec& entry = type.map[i];
    if (!entry.active || entry.level != level) continue;
    const unsigned mask = entry.mods.mask;
    if ((mask & ~pressable) != 0) continue;
    if (!best || std::popcount(mask) < std::popcount(*best)) best = static_cast<std::uint8_t>(mask);
  }
  return best;
}

// A lent keycode holds exactly what we gave it: one group with our plain
// keysym, and our Shift keysym on the second level (or the plain one again on
// a one-level key).
bool holdsLent(XkbDescPtr xkb, int keycode, std::pair<Keysym, Keysym> syms) {
  if (keycode < xkb->min_key_code || keycode > xkb->max_key_code) return false;
  if (XkbKeyNumGroups(xkb, keycode) != 1) return false;
  const KeySym shifted = XkbKeyGroupWidth(xkb, keycode, 0) > 1 ? XkbKeySymEntry(xkb, keycode, 1, 0)
                                                               : XkbKeySymEntry(xkb, keycode, 0, 0);
  return XkbKeySymEntry(xkb, keycode, 0, 0) == syms.first && shifted == syms.second;
}

GroupOverflow overflowOf(unsigned char groupInfo) {
  switch (XkbOutOfRangeGroupAction(groupInfo)) {
    case XkbClampIntoRange: return GroupOverflow::Clamp;
    case XkbRedirectIntoRange: return GroupOverflow::Redirect;
    default: return GroupOverflow::Wrap;
  }
}

}  // namespace

XkbKeymap::XkbKeymap(_XDisplay* display, LentKeys lentKeys)
    : display_(display), lentKeys_(std::move(lentKeys)) {
  int opcode = 0;
  int errorBase = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (!XkbQueryExtension(display_, &opcode, &eventBase_, &errorBase, &major, &minor)) return;
  XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask | XkbStateNotifyMask,
                  XkbMapNotifyMask | XkbNewKeyboardNotifyMask | XkbStateNotifyMask);
  // Of the state, only what changes the meaning of a key: not every press of Shift.
  XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                        XkbGroupStateMask | XkbModifierLockMask);
  readState();
  ok_ = load();
}

XkbKeymap::~XkbKeymap() {
  if (desc_) XkbFreeKeyboard(desc_, XkbAllComponentsMask, True);
}

Keysym XkbKeymap::keysymUnder(std::uint8_t keycode, int group, std::uint8_t mods) const {
  if (!desc_) return 0;
  unsigned modsUsed = 0;
  KeySym keysym = NoSymbol;
  const unsigned state = XkbBuildCoreState(mods, static_cast<unsigned>(std::max(0, group)));
  if (!XkbTranslateKeyCode(desc_, keycode, state, &modsUsed, &keysym)) return 0;
  return static_cast<Keysym>(keysym);
}

void XkbKeymap::readState() {
  XkbStateRec state{};
  if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return;
  effectiveGroup_ = state.group;
  lockedGroup_ = state.locked_group;
  baseAndLatched_ = state.base_group + state.latched_group;
  lockedMods_ = state.locked_mods;
}

void XkbKeymap::update() {
  // XPending flushes our requests and reads what has arrived, without blocking.
  // One refresh of Xlib's own tables for each kind of mapping change, over the
  // keycodes of all of them: one per MappingNotify costs Xlib a round trip
  // each, and a string's lent keycodes bring hundreds.
  std::optional<XMappingEvent> keys;
  std::optional<XMappingEvent> others[2];
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != MappingNotify) {
      handle(event);
    } else if (event.xmapping.request != MappingKeyboard) {
      others[event.xmapping.request == MappingModifier ? 0 : 1] = event.xmapping;
    } else if (!keys) {
      keys = event.xmapping;
    } else {
      const int first = std::min(keys->first_keycode, event.xmapping.first_keycode);
      const int end = std::max(keys->first_keycode + keys->count, event.xmapping.first_keycode + event.xmapping.count);
      keys->first_keycode = first;
      keys->count = end - first;
    }
  }
  if (keys) XRefreshKeyboardMapping(&*keys);
  for (auto& other : others) {
    if (other) XRefreshKeyboardMapping(&*other);
  }
  if (checkLent_ && !stale_) {
    checkLent_ = false;
    if (intactLentKeycodes().size() != lentKeys_().size()) stale_ = true;
  }
  if (stale_) {
    stale_ = false;
    checkLent_ = false;
    ok_ = load();
  }
}

std::vector<std::uint8_t> keycodesHolding(
    _XDisplay* display, const std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>>& wanted) {
  std::vector<std::uint8_t> holding;
  if (wanted.empty()) return holding;
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) return holding;
  for (const auto& [keycode, syms] : wanted) {
    if (holdsLent(xkb, keycode, syms)) holding.push_back(keycode);
  }
  XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
  std::sort(holding.begin(), holding.end());
  holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
  return holding;
}

bool XkbKeymap::writeKeysyms(const std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>>& keys) {
  if (keys.empty()) return true;
  if (!ok_) return false;
  // One request can only span a run of keycodes, and the lent ones lie far
  // apart: those between go back as they are read here. The server serves no
  // other client from the read to the write, so none of their changes is undone.
  XGrabServer(display_);
  XkbDescPtr xkb = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  bool written = false;
  if (xkb && xkb->map && xkb->map->num_types > XkbKeypadIndex) {
    XkbMapChangesRec changes{};
    int first = xkb->max_key_code;
    int last = xkb->min_key_code;
    bool fits = true;
    for (const auto& [keycode, syms] : keys) {
      if (keycode < xkb->min_key_code || keycode > xkb->max_key_code) {
        fits = false;
        break;
      }
      const KeySym plain = syms.first;
      const KeySym shifted = syms.second;
      // The key type the server gives these keysyms when they come through
      // the core protocol, so that a lent key reads the same either way.
      int type = XkbOneLevelIndex;
      if (shifted != NoSymbol && shifted != plain) {
        KeySym lower = NoSymbol;
        KeySym upper = NoSymbol;
        XConvertCase(plain, &lower, &upper);
        if (lower == plain && upper == shifted) {
          type = XkbAlphabeticIndex;
        } else if (IsKeypadKey(plain) || IsKeypadKey(shifted)) {
          type = XkbKeypadIndex;
        } else {
          type = XkbTwoLevelIndex;
        }
      }
      int types[XkbNumKbdGroups] = {type, 0, 0, 0};
      if (XkbChangeTypesOfKey(xkb, keycode, 1, XkbGroup1Mask, types, &changes) != Success) {
        fits = false;
        break;
      }
      KeySym* out = XkbKeySymsPtr(xkb, keycode);
      out[0] = plain;
      if (XkbKeyGroupWidth(xkb, keycode, 0) > 1) out[1] = shifted;
      first = std::min<int>(first, keycode);
      last = std::max<int>(last, keycode);
    }
    if (fits) {
      // Only the keysyms and the keys' types: what a key does stays as it is.
      changes = XkbMapChangesRec{};
      changes.changed = XkbKeySymsMask;
      changes.first_key_sym = static_cast<KeyCode>(first);
      changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
      ownWrite_ = NextRequest(display_);
      written = XkbChangeMap(display_, xkb, &changes);
    }
  }
  if (xkb) XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
  XUngrabServer(display_);
  XFlush(display_);
  return written;
}

std::vector<std::uint8_t> XkbKeymap::intactLentKeycodes() { return keycodesHolding(display_, lentKeys_()); }

void XkbKeymap::handle(_XEvent& event) {
  if (event.type != eventBase_) return;
  const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
  switch (xkb.any.xkb_type) {
    case XkbStateNotify:
      effectiveGroup_ = xkb.state.group;
      lockedGroup_ = xkb.state.locked_group;
      baseAndLatched_ = xkb.state.base_group + xkb.state.latched_group;
      lockedMods_ = static_cast<std::uint8_t>(xkb.state.locked_mods);
      break;
    case XkbNewKeyboardNotify:
      stale_ = true;
      break;
    case XkbMapNotify: {
      const XkbMapNotifyEvent& map = xkb.map;
      // Only keycodes we remap ourselves, nothing keyboard-wide: perhaps our own
      // change. Whether it was is seen from what those keycodes hold now.
      const auto ours = [&](int first, int count) {
        for (int k = first; k < first + count; ++k) {
          if (k < 0 || k > 255 || !written_[static_cast<std::size_t>(k)]) return false;
        }
        return true;
      };
      // A write of ours spans other keycodes too; no other client's change
      // can carry its request number (the server is held while it is made).
      const bool ownWrite = ownWrite_ != 0 && map.serial == ownWrite_ && map.num_types == 0 &&
                            (map.changed & ~static_cast<unsigned>(XkbKeySymsMask)) == 0;
      const bool own = ownWrite || (map.num_types == 0 && (map.changed & XkbVirtualModsMask) == 0 &&
                       ours(map.first_key_sym, map.num_key_syms) &&
                       ours(map.first_key_act, map.num_key_acts) &&
                       ours(map.first_key_behavior, map.num_key_behaviors) &&
                       ours(map.first_key_explicit, map.num_key_explicit) &&
                       ours(map.first_modmap_key, map.num_modmap_keys) &&
                       ours(map.first_vmodmap_key, map.num_vmodmap_keys));
      if (own) {
        checkLent_ = true;
      } else {
        stale_ = true;
      }
      break;
    }
    default: break;
  }
}

bool XkbKeymap::load() {
  XkbDescPtr xkb = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  if (!xkb) return false;
  if (XkbGetControls(display_, XkbGroupsWrapMask, xkb) != Success || !xkb->ctrls) {
    XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    return false;
  }
  reloaded_ = true;
  layout_ = KeyPositions{};
  layout_.setKeycodeRange(xkb->min_key_code, xkb->max_key_code);
  layout_.setGroupCount(std::max<int>(1, xkb->ctrls->num_groups));

  // Lent keycodes that still hold exactly what we gave them stay ours.
  lost_.clear();
  std::array<bool, 256> ours{};
  for (const auto& [keycode, syms] : lentKeys_()) {
    if (holdsLent(xkb, keycode, syms)) {
      ours[keycode] = true;
    } else {
      lost_.push_back(keycode);
    }
  }

  // The keys that press a modifier: Shift, Control and Alt for key strings,
  // the level shifts for the levels they select.
  modifierKeys_ = {};
  altKey_ = 0;
  const auto keysymAt = [&](int keycode) {
    return XkbKeyNumGroups(xkb, keycode) > 0 ? XkbKeySymEntry(xkb, keycode, 0, 0) : NoSymbol;
  };
  unsigned pressable = 0;
  for (const KeySym wanted : {XK_Shift_R, XK_Shift_L, XK_Control_R, XK_Control_L, XK_Alt_R, XK_Alt_L,
                              XK_ISO_Level5_Shift, XK_ISO_Level3_Shift}) {
    for (int keycode = xkb->max_key_code; keycode >= xkb->min_key_code; --keycode) {
      if (keysymAt(keycode) != wanted) continue;
      if (wanted == XK_Alt_L || wanted == XK_Alt_R) altKey_ = static_cast<std::uint8_t>(keycode);
      const unsigned mods = xkb->map->modmap ? xkb->map->modmap[keycode] : 0;
      for (unsigned bit = 0; bit < kRealMods; ++bit) {
        if ((mods & (1u << bit)) == 0) continue;
        modifierKeys_[bit] = static_cast<std::uint8_t>(keycode);
        if (wanted == XK_Shift_L || wanted == XK_Shift_R || wanted == XK_ISO_Level3_Shift ||
            wanted == XK_ISO_Level5_Shift) {
          pressable |= 1u << bit;
        }
      }
    }
  }
  pressable &= ~static_cast<unsigned>(kLockMask | kControlMask);

  for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
    const auto code = static_cast<std::uint8_t>(keycode);
    if (ours[code]) {
      layout_.markUsed(code);
      continue;
    }
    const int groups = XkbKeyNumGroups(xkb, keycode);
    const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
    layout_.setKeyGroups(code, KeyGroups{static_cast<std::uint8_t>(groups), overflowOf(info),
                                         static_cast<std::uint8_t>(XkbOutOfRangeGroupNumber(info))});
    for (int group = 0; group < groups; ++group) {
      const XkbKeyTypeRec* type = XkbKeyKeyType(xkb, keycode, group);
      const int width = XkbKeyGroupWidth(xkb, keycode, group);
      for (int level = 0; level < width; ++level) {
        const KeySym keysym = XkbKeySymEntry(xkb, keycode, level, group);
        if (keysym == NoSymbol) continue;
        const auto mods = levelMods(*type, level, pressable);
        if (!mods) {
          layout_.markUsed(code);
          continue;
        }
        layout_.add(KeyPlace{code, static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(level), *mods},
                    static_cast<Keysym>(keysym));
      }
    }
  }

  spare_ = layout_.spareKeycodes();
  for (int keycode = 0; keycode < 256; ++keycode) {
    if (ours[static_cast<std::size_t>(keycode)]) spare_.push_back(static_cast<std::uint8_t>(keycode));
  }
  std::sort(spare_.begin(), spare_.end());
  if (desc_) XkbFreeKeyboard(desc_, XkbAllComponentsMask, True);
  desc_ = xkb;
  return true;
}

}  // namespace vornic::platform
