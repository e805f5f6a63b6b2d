/*
 * Keeps account of what the program holds in the X server, fed one message at a time through
 * apply(), and works out from it what has to be undone. The held sets follow presses and releases,
 * while the pressed sets only grow, so that undo() can still catch a release that was announced
 * but never arrived. replay() turns the state back into messages for apply(), and heldRecord()
 * reduces it to plain numbers that readHeldRecord() takes apart again.
 */
#include "platform/input/guard_ledger.h"

namespace vornic::platform {

void GuardLedger::apply(const GuardMessage& message) {
  using Kind = GuardMessage::Kind;
  // Every message sets this anew, so a single press after AllReleased makes undo() do its work
  // again.
  cleanEnd_ = message.kind == Kind::AllReleased;
  const std::size_t code = message.code;
  const bool codeIsKeyOrButton = message.kind != Kind::Presence && message.kind != Kind::AllReleased &&
                                 message.kind != Kind::Locks && message.kind != Kind::LocksRestored;
  // These codes index sets and an array of 256 entries, so larger ones are dropped here. Presence
  // carries a process id and Locks two packed bytes, which may both rightly exceed 255.
  if (code > 255 && codeIsKeyOrButton) return;
  const std::pair<Keysym, Keysym> now{message.now[0], message.now[1]};
  switch (message.kind) {
    case Kind::Presence:
      presence_ = message.value;
      program_ = message.code;
      break;
    case Kind::ButtonDown:
      buttonsHeld_.set(code);
      buttonsPressed_.set(code);
      break;
    case Kind::ButtonUp: buttonsHeld_.reset(code); break;
    case Kind::KeyDown:
      keysHeld_.set(code);
      keysPressed_.set(code);
      break;
    case Kind::KeyUp: keysHeld_.reset(code); break;
    case Kind::Lend:
      if (lent_[code]) {
        // Lending A and then B to one keycode leaves now = B and previous = A; a further C leaves
        // C and B. Repeating the same keysyms must not push the older pair out. The first
        // message's before is kept throughout, as later ones would only describe our own keysyms.
        if (lent_[code]->now != now) lent_[code]->previous = lent_[code]->now;
        lent_[code]->now = now;
      } else {
        lent_[code] = Lent{now, std::nullopt, {message.before[0], message.before[1]}};
      }
      break;
    case Kind::Return: lent_[code].reset(); break;
    case Kind::Locks:
      // Code 0x0212 unpacks to modifiers 0x12 and locked 0x02.
      locks_ = Locks{static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>((code >> 8) & 0xFF),
                     message.value};
      break;
    case Kind::LockedInsteadOfPressed: lockedInstead_ |= static_cast<std::uint8_t>(code); break;
    case Kind::LocksRestored:
      locks_.reset();
      lockedInstead_ = 0;
      break;
    case Kind::AllReleased: break;
  }
}

GuardLedger::Undo GuardLedger::undo(const std::bitset<256>& keysDown, const std::bitset<256>& buttonsDown) const {
  Undo undo;
  if (cleanEnd_) return undo;
  // A key in the held set is released whatever the server shows. Keycode 38, pressed and since
  // announced as released, is included only if keysDown still has it.
  const std::bitset<256> keys = keysHeld_ | (keysPressed_ & keysDown);
  const std::bitset<256> buttons = buttonsHeld_ | (buttonsPressed_ & buttonsDown);
  for (std::size_t i = 0; i < 256; ++i) {
    if (keys.test(i)) undo.keys.push_back(static_cast<std::uint8_t>(i));
    if (buttons.test(i)) undo.buttons.push_back(static_cast<std::uint8_t>(i));
    if (const auto& lent = lent_[i]) {
      Restore restore{static_cast<std::uint8_t>(i), {lent->now}, lent->before};
      if (lent->previous) restore.ours.push_back(*lent->previous);
      undo.keycodes.push_back(std::move(restore));
    }
  }
  if (locks_) {
    undo.locks = *locks_;
    // The set is widened before the locked bits are masked with it. With saved modifiers 0x02,
    // locked 0x12 and lockedInstead_ 0x10, the result is modifiers 0x12 and locked 0x12; masking
    // first would lose 0x10 and leave that modifier to be unlocked.
    undo.locks->modifiers |= lockedInstead_;
    undo.locks->locked &= undo.locks->modifiers;
  }
  return undo;
}

std::vector<GuardMessage> GuardLedger::replay() const {
  using Kind = GuardMessage::Kind;
  std::vector<GuardMessage> messages;
  if (presence_) messages.push_back({Kind::Presence, program_, *presence_});
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Pressed and let go since: still the program's to release if the server shows it down.
    if (keysPressed_.test(i)) messages.push_back({Kind::KeyDown, i});
    if (keysPressed_.test(i) && !keysHeld_.test(i)) messages.push_back({Kind::KeyUp, i});
    if (buttonsPressed_.test(i)) messages.push_back({Kind::ButtonDown, i});
    if (buttonsPressed_.test(i) && !buttonsHeld_.test(i)) messages.push_back({Kind::ButtonUp, i});
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    const auto& lent = lent_[i];
    if (!lent) continue;
    const std::array<Keysym, 2> before{lent->before.first, lent->before.second};
    // Two Lend messages rebuild the entry: the first creates it with the older keysyms as now, and
    // the second moves those to previous. Their order therefore matters.
    if (lent->previous) {
      messages.push_back({Kind::Lend, i, 0, {lent->previous->first, lent->previous->second}, before});
    }
    messages.push_back({Kind::Lend, i, 0, {lent->now.first, lent->now.second}, before});
  }
  if (locks_) messages.push_back(GuardMessage::locks(locks_->modifiers, locks_->locked, locks_->group));
  if (lockedInstead_ != 0) messages.push_back({Kind::LockedInsteadOfPressed, lockedInstead_});
  // Has to be last, since apply() clears the clean end on any other message.
  if (cleanEnd_) messages.push_back({Kind::AllReleased});
  return messages;
}

std::vector<std::uint32_t> GuardLedger::heldRecord() const {
  std::vector<std::uint32_t> record;
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (keysHeld_.test(i)) record.push_back(i);
    // Button 1 is stored as 0x101, clear of the keycodes, which end at 0xFF.
    if (buttonsHeld_.test(i)) record.push_back(kButtonMark + i);
  }
  return record;
}

HeldRecord readHeldRecord(const std::uint32_t* items, std::size_t count) {
  HeldRecord held;
  // Collecting into sets first drops duplicates and gives ascending lists, whatever the order of
  // the record.
  std::bitset<256> keys;
  std::bitset<256> buttons;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t item = items[i];
    // Keycodes below 8 and buttons outside 1..5 do not exist: not ours.
    if (item >= 8 && item < 256) keys.set(item);
    if (item >= GuardLedger::kButtonMark + 1 && item <= GuardLedger::kButtonMark + 5) {
      buttons.set(item - GuardLedger::kButtonMark);
    }
  }
  for (std::size_t i = 0; i < 256; ++i) {
    if (keys.test(i)) held.keys.push_back(static_cast<std::uint8_t>(i));
    if (buttons.test(i)) held.buttons.push_back(static_cast<std::uint8_t>(i));
  }
  return held;
}

}  // namespace vornic::platform
