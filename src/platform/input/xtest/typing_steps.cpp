#include "platform/input/xtest/typing_steps.h"

#include <algorithm>
#include <utility>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace vornic::platform {

namespace {

// Keysyms whose key action changes the keyboard's group.
bool isGroupSwitch(Keysym keysym) {
  return (keysym >= XKB_KEY_ISO_Group_Latch && keysym <= XKB_KEY_ISO_Last_Group_Lock) ||
         keysym == XKB_KEY_Mode_switch;
}

bool togglesLock(NamedKey key) {
  return key == NamedKey::CapsLock || key == NamedKey::NumLock || key == NamedKey::ScrollLock;
}

bool isKeypadKey(NamedKey key) {
  return key == NamedKey::Add || key == NamedKey::Subtract || key == NamedKey::Multiply ||
         key == NamedKey::Divide;
}

std::uint8_t modifierKeycode(const TypingKeyboard& keyboard, Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return keyboard.modifierKey(0);
    case Modifier::Control: return keyboard.modifierKey(2);
    case Modifier::Alt: return keyboard.altKey();
  }
  return 0;
}

// The real modifier a key string's modifier sets.
std::uint8_t modifierMask(const TypingKeyboard& keyboard, Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return kShiftMask;
    case Modifier::Control: return kControlMask;
    case Modifier::Alt:
      for (int bit = 3; bit < 8; ++bit) {
        if (keyboard.altKey() != 0 && keyboard.modifierKey(bit) == keyboard.altKey()) {
          return static_cast<std::uint8_t>(1u << bit);
        }
      }
      return 1u << 3;  // Mod1, where Alt is on every common layout
  }
  return 0;
}

// Whether the key at place, typed in group with the real modifiers held down
// as well as its own, switches the group instead of typing.
bool switchesGroup(const TypingKeyboard& keyboard, const KeyPlace& place, int group, std::uint8_t held) {
  return keyboard.layout().groupCount() > 1 &&
         isGroupSwitch(keyboard.keysymUnder(place.keycode, group, static_cast<std::uint8_t>(held | place.mods)));
}

int groupCountOf(const TypingKeyboard& keyboard) { return std::max(1, keyboard.layout().groupCount()); }

// The effective group while lockedGroup is locked.
int effectiveGroupFor(const TypingKeyboard& keyboard, int lockedGroup) {
  const int count = groupCountOf(keyboard);
  return ((keyboard.baseAndLatchedGroup() + lockedGroup) % count + count) % count;
}

// The locked group that makes group the effective one.
int lockedGroupFor(const TypingKeyboard& keyboard, int group) {
  const int count = groupCountOf(keyboard);
  return ((group - keyboard.baseAndLatchedGroup()) % count + count) % count;
}

XTestStep keyStep(XTestStep::Kind kind, std::uint8_t keycode) { return {kind, keycode, 0, 0, 0}; }

XTestStep lockStep(XTestStep::Kind kind, std::uint8_t affect, std::uint8_t values) {
  return {kind, 0, affect, values, 0};
}

}  // namespace

Keysym keysymOfNamedKey(NamedKey key) {
  return key == NamedKey::None ? 0 : namedKeyRow(key).keysym;
}

KeyStringPlan planKeyString(const std::vector<KeyAction>& actions, const TypingKeyboard& keyboard,
                            bool canLend) {
  KeyStringPlan plan;
  const KeyPositions& layout = keyboard.layout();
  const int group = keyboard.effectiveGroup();
  plan.steps.reserve(actions.size());
  bool shiftHeld = false;
  std::uint8_t heldByString = 0;  // real modifiers the string holds at this step
  const auto fault = [&plan](KeyStringPlan::Fault::Kind kind, const KeyAction& action) {
    plan.fault = KeyStringPlan::Fault{kind, action};
    return std::move(plan);
  };
  for (const auto& action : actions) {
    KeyStringPlan::Step step;
    step.type = action.type;
    if (action.type == KeyAction::Type::Tap) {
      std::optional<KeyPositions::Found> found;
      Keysym keysym = 0;
      if (action.key == NamedKey::None) {
        plan.anyCharacter = true;
        found = layout.findCharacter(action.character, group);
        keysym = lentKeysymOf(action.character);
      } else {
        keysym = keysymOfNamedKey(action.key);
        // Only where the key is its own keysym without a modifier: Break sits
        // beside Pause, reached with Ctrl.
        found = layout.findKeysym(keysym, group, true);
        step.togglesLock = togglesLock(action.key);
        plan.anyLockKey = plan.anyLockKey || step.togglesLock;
        plan.anyKeypadKey = plan.anyKeypadKey || isKeypadKey(action.key);
      }
      // Where the string's modifiers make this key the layout's group switch
      // (Alt+Space under grp:alt_space_toggle), a lent keycode types it.
      if (found && heldByString != 0 &&
          switchesGroup(keyboard, found->place, found->lockGroup >= 0 ? found->lockGroup : group, heldByString)) {
        found.reset();
      }
      if (found) {
        step.place = found->place;
        step.lockGroup = found->lockGroup;
      } else {
        if (keysym == 0) return fault(KeyStringPlan::Fault::Kind::NoKeysym, action);
        if (!plan.firstBorrowed) plan.firstBorrowed = action;
        step.borrow = static_cast<int>(plan.requests.size());
        plan.stepOfRequest.push_back(plan.steps.size());
        Keysym shifted = 0;
        if (shiftHeld) shifted = action.key == NamedKey::None ? upperCaseKeysym(keysym) : keysym;
        plan.requests.push_back({keysym, shifted});
      }
    } else {
      step.modifier = action.modifier;
      step.place.keycode = modifierKeycode(keyboard, action.modifier);
      if (step.place.keycode == 0) return fault(KeyStringPlan::Fault::Kind::NoModifierKey, action);
      if (action.modifier == Modifier::Shift) shiftHeld = action.type == KeyAction::Type::ModifierDown;
      const std::uint8_t mask = modifierMask(keyboard, action.modifier);
      if (action.type == KeyAction::Type::ModifierDown) {
        heldByString |= mask;
      } else {
        heldByString &= static_cast<std::uint8_t>(~mask);
      }
      plan.anyModifier = true;
    }
    plan.steps.push_back(step);
  }
  if (!plan.requests.empty() && !canLend) {
    return fault(KeyStringPlan::Fault::Kind::NothingToLend, *plan.firstBorrowed);
  }
  return plan;
}

void TypingRun::start(std::uint8_t lockedMods, int lockedGroup, std::vector<XTestStep>& out) {
  savedLocks_ = lockedMods;
  savedLockedGroup_ = lockedGroup;
  clearLocks_ = ((plan_.anyCharacter || plan_.anyKeypadKey) && (savedLocks_ != 0 || plan_.anyLockKey)) ||
                (savedLocks_ & kShiftMask) != 0;
  lockedGroupNow_ = savedLockedGroup_;
  // Only now is there something to put back: a string that fails before this
  // leaves the locks and the group alone.
  started_ = true;
  noteLocks(out);
  if (clearLocks_ && savedLocks_ != 0) out.push_back(lockStep(XTestStep::Kind::LockModifiers, savedLocks_, 0));
}

// Tells the guard what finish would put back, should the program die first.
void TypingRun::noteLocks(std::vector<XTestStep>& out) const {
  if (clearLocks_) {
    out.push_back({XTestStep::Kind::NoteLocks, 0, 0xFF, static_cast<std::uint8_t>(savedLocks_ ^ toggled_),
                   savedLockedGroup_});
  } else {
    // Only a modifier locked in place of a press changes; it goes back to this.
    out.push_back({XTestStep::Kind::NoteLocks, 0, 0, savedLocks_, savedLockedGroup_});
  }
}

void TypingRun::lend(BorrowedKeys::Batch batch) {
  end_ = request_ + batch.count < plan_.requests.size() ? plan_.stepOfRequest[request_ + batch.count]
                                                         : plan_.steps.size();
  batch_ = std::move(batch);
}

std::optional<BorrowedKeys::Batch> TypingRun::batchSent() {
  if (!batch_) return std::nullopt;
  request_ += batch_->count;
  return std::exchange(batch_, std::nullopt);
}

// A modifier key whose press, with the modifiers already down, is the layout's
// group switch (Shift after Alt under grp:alt_shift_toggle) would switch the
// group instead of adding its modifier: its modifier is locked for as long as
// it is to be held, which is the same to the keys under it.
// The same holds for an Alt key that is something else in the group in use
// (Level 3 Shift in Greek under us,ru,gr): Alt is locked, as what it sets.
void TypingRun::holdModifier(const TypingKeyboard& keyboard, std::uint8_t keycode, std::uint8_t mask,
                             std::uint8_t& lockedInsteadOfPressed, std::vector<XTestStep>& out, bool isAlt) {
  const int groupNow = effectiveGroupFor(keyboard, lockedGroupNow_);
  const Keysym under = keyboard.keysymUnder(keycode, groupNow, heldMods_);
  const bool altIsElsewhere = isAlt && under != XKB_KEY_Alt_L && under != XKB_KEY_Alt_R &&
                              under != XKB_KEY_Meta_L && under != XKB_KEY_Meta_R;
  if ((keyboard.layout().groupCount() > 1 && isGroupSwitch(under)) || altIsElsewhere) {
    out.push_back(lockStep(XTestStep::Kind::LockInsteadOfPress, mask, mask));
    lockedInsteadOfPressed |= mask;
  } else {
    out.push_back(keyStep(XTestStep::Kind::Press, keycode));
  }
  heldMods_ |= mask;
}

void TypingRun::letGoModifier(std::uint8_t keycode, std::uint8_t mask, std::uint8_t& lockedInsteadOfPressed,
                              std::vector<XTestStep>& out) {
  if ((lockedInsteadOfPressed & mask) != 0) {
    out.push_back(lockStep(XTestStep::Kind::LockModifiers, mask,
                           clearLocks_ ? 0 : static_cast<std::uint8_t>(savedLocks_ & mask)));
    lockedInsteadOfPressed &= static_cast<std::uint8_t>(~mask);
  } else {
    out.push_back(keyStep(XTestStep::Kind::Release, keycode));
  }
  heldMods_ &= static_cast<std::uint8_t>(~mask);
}

void TypingRun::nextKey(const TypingKeyboard& keyboard, std::uint8_t& lockedInsteadOfPressed,
                        std::vector<XTestStep>& out) {
  const KeyStringPlan::Step& step = plan_.steps[next_++];
  switch (step.type) {
    case KeyAction::Type::ModifierDown:
      holdModifier(keyboard, step.place.keycode, modifierMask(keyboard, step.modifier), lockedInsteadOfPressed,
                   out, step.modifier == Modifier::Alt);
      return;
    case KeyAction::Type::ModifierUp:
      if (keyUnderModifiers_ && !settled_) {
        // The release comes on the next call, after the Settle.
        --next_;
        settled_ = true;
        out.push_back(XTestStep{XTestStep::Kind::Settle, 0, 0, 0, 0});
        return;
      }
      settled_ = false;
      keyUnderModifiers_ = false;
      letGoModifier(step.place.keycode, modifierMask(keyboard, step.modifier), lockedInsteadOfPressed, out);
      return;
    case KeyAction::Type::Tap: break;
  }
  keyUnderModifiers_ = keyUnderModifiers_ || heldMods_ != 0;
  KeyPlace place = step.place;
  int lockGroup = step.lockGroup;
  if (step.borrow >= 0 && batch_) {
    const auto slot = batch_->slots[static_cast<std::size_t>(step.borrow) - batch_->from];
    place = KeyPlace{slot.keycode, 0, slot.level, slot.level != 0 ? kShiftMask : std::uint8_t{0}};
    lockGroup = -1;  // a lent keycode has one group, read under every group
  }
  const int wantLocked = lockGroup >= 0 ? lockedGroupFor(keyboard, lockGroup) : savedLockedGroup_;
  if (wantLocked != lockedGroupNow_) {
    out.push_back({XTestStep::Kind::LockGroup, 0, 0, 0, wantLocked});
    lockedGroupNow_ = wantLocked;
  }
  std::pair<std::uint8_t, std::uint8_t> added[8];
  int addedCount = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    if ((place.mods & mask) == 0 || (heldMods_ & mask) != 0) continue;
    added[addedCount] = {keyboard.modifierKey(bit), mask};
    holdModifier(keyboard, added[addedCount].first, mask, lockedInsteadOfPressed, out);
    ++addedCount;
  }
  out.push_back(keyStep(XTestStep::Kind::Press, place.keycode));
  out.push_back(keyStep(XTestStep::Kind::Release, place.keycode));
  while (addedCount > 0) {
    --addedCount;
    letGoModifier(added[addedCount].first, added[addedCount].second, lockedInsteadOfPressed, out);
  }
  // What the string's own lock key did is kept; the rest still types as written.
  if (step.togglesLock && clearLocks_) out.push_back(XTestStep{XTestStep::Kind::ReadLocks, 0, 0, 0, 0});
}

void TypingRun::afterLockKey(std::uint8_t lockedMods, std::uint8_t lockedInsteadOfPressed,
                             std::vector<XTestStep>& out) {
  // The modifiers locked in place of a press are the string's, not the lock key's.
  const std::uint8_t now = lockedMods & static_cast<std::uint8_t>(~lockedInsteadOfPressed);
  toggled_ ^= now;
  if (now != 0) {
    noteLocks(out);
    out.push_back(lockStep(XTestStep::Kind::LockModifiers, now, 0));
  }
}

void TypingRun::finish(const TypingKeyboard& keyboard, std::uint8_t& lockedInsteadOfPressed,
                       std::vector<XTestStep>& out) {
  if (!started_) return;
  if (lockedInsteadOfPressed != 0) {
    out.push_back(lockStep(XTestStep::Kind::LockModifiers, lockedInsteadOfPressed,
                           clearLocks_ ? 0 : static_cast<std::uint8_t>(savedLocks_ & lockedInsteadOfPressed)));
    lockedInsteadOfPressed = 0;
  }
  // A combination this program did not see as a group switch may still have
  // been one: the group is put back whenever the string held modifiers.
  const bool severalGroups = keyboard.layout().groupCount() > 1;
  if (lockedGroupNow_ != savedLockedGroup_ || (plan_.anyModifier && severalGroups)) {
    out.push_back({XTestStep::Kind::LockGroup, 0, 0, 0, savedLockedGroup_});
  }
  if (clearLocks_) {
    out.push_back(lockStep(XTestStep::Kind::LockModifiers, 0xFF, static_cast<std::uint8_t>(savedLocks_ ^ toggled_)));
  }
  started_ = false;
}

}  // namespace vornic::platform
