#include "platform/input/xtest/xkb_keymap.h"

#include "platform/input/xtest/server_keymap.h"

#include <algorithm>
#include <optional>

// X11 headers last: their macros (None, Bool, ...) clash with names in ours.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/input/xtest/x_owned.h"

namespace vornic::platform {

namespace {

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

static_assert(kKeysymShiftL == XK_Shift_L && kKeysymShiftR == XK_Shift_R);
static_assert(kKeysymControlL == XK_Control_L && kKeysymControlR == XK_Control_R);
static_assert(kKeysymAltL == XK_Alt_L && kKeysymAltR == XK_Alt_R);
static_assert(kKeysymLevel3Shift == XK_ISO_Level3_Shift && kKeysymLevel5Shift == XK_ISO_Level5_Shift);

// The server's map as plain data: its key types, and each key's groups, levels
// and modifiers.
ServerKeymap describe(XkbDescPtr xkb) {
  ServerKeymap map;
  map.minKeycode = xkb->min_key_code;
  map.maxKeycode = xkb->max_key_code;
  map.groupCount = xkb->ctrls->num_groups;
  for (int t = 0; t < xkb->map->num_types; ++t) {
    const XkbKeyTypeRec& type = xkb->map->types[t];
    ServerKeymap::KeyType& out = map.types.emplace_back();
    for (int i = 0; i < type.map_count; ++i) {
      const XkbKTMapEntryRec& entry = type.map[i];
      out.entries.push_back({entry.active != 0, entry.level, entry.mods.mask});
    }
  }
  for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
    ServerKeymap::Key& key = map.keys.emplace_back();
    key.keycode = static_cast<std::uint8_t>(keycode);
    const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
    key.overflow = overflowOf(info);
    key.redirectGroup = static_cast<std::uint8_t>(XkbOutOfRangeGroupNumber(info));
    key.modifiers = xkb->map->modmap ? xkb->map->modmap[keycode] : 0;
    for (int group = 0; group < XkbKeyNumGroups(xkb, keycode); ++group) {
      ServerKeymap::Group& out = key.groups.emplace_back();
      out.type = xkb->map->key_sym_map[keycode].kt_index[group & 0x3];
      for (int level = 0; level < XkbKeyGroupWidth(xkb, keycode, group); ++level) {
        out.levels.push_back(static_cast<Keysym>(XkbKeySymEntry(xkb, keycode, level, group)));
      }
    }
  }
  return map;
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

XkbKeymap::~XkbKeymap() = default;

void XkbKeymap::FreeDescription::operator()(_XkbDesc* desc) const { XkbDescFree{}(desc); }

Keysym XkbKeymap::keysymUnder(std::uint8_t keycode, int group, std::uint8_t mods) const {
  if (!desc_) return 0;
  unsigned modsUsed = 0;
  KeySym keysym = NoSymbol;
  const unsigned state = XkbBuildCoreState(mods, static_cast<unsigned>(std::max(0, group)));
  if (!XkbTranslateKeyCode(desc_.get(), keycode, state, &modsUsed, &keysym)) return 0;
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
  const XkbDescription xkb(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
  if (!xkb) return holding;
  for (const auto& [keycode, syms] : wanted) {
    if (holdsLent(xkb.get(), keycode, syms)) holding.push_back(keycode);
  }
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
  // With the keys' actions: a key whose width changes has its actions resized too.
  const XkbDescription xkb(
      XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd));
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
      if (XkbChangeTypesOfKey(xkb.get(), keycode, 1, XkbGroup1Mask, types, &changes) != Success) {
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
      written = XkbChangeMap(display_, xkb.get(), &changes);
    }
  }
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
  XkbDescription xkb(XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd));
  if (!xkb) return false;
  if (XkbGetControls(display_, XkbGroupsWrapMask, xkb.get()) != Success || !xkb->ctrls) return false;
  reloaded_ = true;

  // Lent keycodes that still hold exactly what we gave them stay ours.
  ServerKeymap map = describe(xkb.get());
  lost_.clear();
  for (const auto& [keycode, syms] : lentKeys_()) {
    if (holdsLent(xkb.get(), keycode, syms)) {
      map.ownKeycodes.push_back(keycode);
    } else {
      lost_.push_back(keycode);
    }
  }
  TypingKeymap built = buildTypingKeymap(map);
  layout_ = std::move(built.layout);
  spare_ = std::move(built.spareKeycodes);
  modifierKeys_ = built.modifierKeys;
  altKey_ = built.altKey;
  desc_.reset(xkb.release());
  return true;
}

}  // namespace vornic::platform
