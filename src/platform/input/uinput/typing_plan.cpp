#include "platform/input/uinput/typing_plan.h"

#include <linux/input-event-codes.h>

namespace vornic::platform {

std::uint16_t evdevCodeOfNamedKey(NamedKey key) {
  return key == NamedKey::None ? 0 : namedKeyRow(key).evdevCode;
}

namespace {

// Uses the left-hand key for both directions, so a ModifierUp releases the same code that its
// ModifierDown pressed.
std::uint16_t keyForModifier(Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return KEY_LEFTSHIFT;
    case Modifier::Control: return KEY_LEFTCTRL;
    case Modifier::Alt: return KEY_LEFTALT;
  }
  return KEY_LEFTSHIFT;
}

// Under Caps Lock, Shift and the lock would both change letters, and "+a" could
// not arrive as written: the lock is put off around the string and on again
// after it. A string that works the lock itself is typed under the lock as it is.
bool liftsCapsLock(const std::vector<KeyAction>& actions, LockState locks) {
  if (!locks.capsLock) return false;
  bool typesCharacters = false;
  bool worksCapsLock = false;
  for (const KeyAction& action : actions) {
    if (action.type != KeyAction::Type::Tap) continue;
    // A tap with no named key is a character. Strings of named keys and modifiers alone therefore
    // leave the lock as it is.
    typesCharacters = typesCharacters || action.key == NamedKey::None;
    worksCapsLock = worksCapsLock || action.key == NamedKey::CapsLock;
  }
  return typesCharacters && !worksCapsLock;
}

class StepList {
 public:
  void press(std::uint16_t code) { steps_.push_back({TypingStep::Kind::Press, code, {}}); }
  void release(std::uint16_t code) { steps_.push_back({TypingStep::Kind::Release, code, {}}); }
  void tap(std::uint16_t code) {
    press(code);
    release(code);
  }
  // Mutable access, so that planTyping can reserve room up front and hand the finished list to
  // paced.
  std::vector<TypingStep>& steps() { return steps_; }

 private:
  std::vector<TypingStep> steps_;
};

void planNamedKey(NamedKey key, StepList& out) {
  const bool withControl = key == NamedKey::Break;
  if (withControl) out.press(KEY_LEFTCTRL);
  out.tap(evdevCodeOfNamedKey(key));
  if (withControl) out.release(KEY_LEFTCTRL);
}

// A shifted character under a Shift the string holds adds no Shift of its own.
void planStrokes(const std::vector<KeyStroke>& strokes, bool shiftHeld, std::uint16_t level3Key,
                 StepList& out) {
  // One character may need several strokes, and each gets its own modifiers, released in reverse
  // order before the next. A stroke with both shift and level3 and no Shift held makes 6 steps:
  // Shift down, level3 down, key down, key up, level3 up, Shift up.
  for (const KeyStroke& stroke : strokes) {
    const bool addShift = stroke.shift && !shiftHeld;
    if (addShift) out.press(KEY_LEFTSHIFT);
    if (stroke.level3) out.press(level3Key);
    out.tap(stroke.code);
    if (stroke.level3) out.release(level3Key);
    if (addShift) out.release(KEY_LEFTSHIFT);
  }
}

// A pause after every burst of events, the last one included.
std::vector<TypingStep> paced(const std::vector<TypingStep>& changes, const UinputPacing& pacing) {
  if (pacing.pause.count() <= 0) return changes;
  std::vector<TypingStep> steps;
  // Only an estimate to spare reallocations; smaller bursts may need more pauses, and the vector
  // then grows.
  steps.reserve(changes.size() + changes.size() / 16 + 1);
  int sinceBurst = 0;
  for (const TypingStep& change : changes) {
    steps.push_back(change);
    sinceBurst += 2;  // the key event and its report
    // With the default of 64 events a pause follows every 32nd step: 40 steps get one pause after
    // the 32nd and none after the remaining 8. An odd limit rounds up, so 5 events mean 3 steps.
    if (sinceBurst >= pacing.eventsPerBurst) {
      steps.push_back({TypingStep::Kind::Pause, 0, pacing.pause});
      sinceBurst = 0;
    }
  }
  return steps;
}

}  // namespace

TypingPlan planTyping(const std::vector<KeyAction>& actions, const EvdevKeymap& keymap,
                      LockState locks, const UinputPacing& pacing) {
  const bool liftCapsLock = liftsCapsLock(actions, locks);
  // The keymap must be asked with the lock state that holds while the characters are typed, not
  // the one on entry. Only Caps Lock is changed; the other locks are passed on as they are.
  LockState typingLocks = locks;
  if (liftCapsLock) typingLocks.capsLock = false;

  StepList changes;
  // The extra 4 are the two Caps Lock taps around the string, two steps each; 4 per action is a
  // guess that the list may exceed.
  changes.steps().reserve(actions.size() * 4 + 4);
  if (liftCapsLock) changes.tap(KEY_CAPSLOCK);
  // A count rather than a flag, so that with nested Shift actions the first ModifierUp does not
  // end the held state.
  int shiftHeld = 0;
  for (const KeyAction& action : actions) {
    switch (action.type) {
      case KeyAction::Type::ModifierDown:
        changes.press(keyForModifier(action.modifier));
        if (action.modifier == Modifier::Shift) ++shiftHeld;
        break;
      case KeyAction::Type::ModifierUp:
        changes.release(keyForModifier(action.modifier));
        if (action.modifier == Modifier::Shift) --shiftHeld;
        break;
      case KeyAction::Type::Tap:
        if (action.key != NamedKey::None) {
          planNamedKey(action.key, changes);
          break;
        }
        const auto strokes = keymap.strokesFor(action.character, typingLocks);
        // Returning here drops everything collected so far, including the opening Caps Lock tap,
        // so the lock is not left switched over by a string that cannot be typed.
        if (strokes.empty()) return {{}, action.character};
        planStrokes(strokes, shiftHeld != 0, keymap.level3Key(), changes);
        break;
    }
  }
  // Restores the lock after the last action. Typing "a" under Caps Lock gives 6 steps if its key
  // needs no modifier: lock tap, key tap, lock tap.
  if (liftCapsLock) changes.tap(KEY_CAPSLOCK);
  // Pacing comes last so that the Caps Lock taps and added modifiers count towards the bursts too.
  return {paced(changes.steps(), pacing), std::nullopt};
}

}  // namespace vornic::platform
