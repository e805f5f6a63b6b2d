/*
 * Replays messages into a record of held keys and buttons, lent keycodes and lock state, from
 * which undo() works out what is left to put back. Messages must be applied in the order they
 * happened, since each builds on or cancels earlier ones. undo() changes nothing itself; it
 * combines the record with the keys and buttons its caller finds down.
 */
#include "platform/input/guard_ledger.h"

namespace vornic::platform {

void GuardLedger::apply(const GuardMessage& message) {
  using Kind = GuardMessage::Kind;
  // Any later message, even one dropped below, makes the end unclean again.
  cleanEnd_ = message.kind == Kind::AllReleased;
  const std::size_t code = message.code;
  const bool codeIsKeyOrButton = message.kind != Kind::Presence && message.kind != Kind::AllReleased &&
                                 message.kind != Kind::Locks && message.kind != Kind::LocksRestored;
  if (code > 255 && codeIsKeyOrButton) return;
  const std::pair<Keysym, Keysym> now{message.now[0], message.now[1]};
  switch (message.kind) {
    case Kind::Presence: presence_ = message.value; break;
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
        // before stays as the first loan recorded it: lending A, B, then C leaves now C and
        // previous B, and repeating C changes nothing.
        if (lent_[code]->now != now) lent_[code]->previous = lent_[code]->now;
        lent_[code]->now = now;
      } else {
        lent_[code] = Lent{now, std::nullopt, {message.before[0], message.before[1]}};
      }
      break;
    case Kind::Return: lent_[code].reset(); break;
    case Kind::Locks:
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
  // A key recorded as up still counts if it was pressed earlier and is down now; a held one counts
  // regardless.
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
    // With modifiers 0x02 and lockedInstead_ 0x10 the mask becomes 0x12, and locked then keeps
    // only bits inside it.
    undo.locks->modifiers |= lockedInstead_;
    undo.locks->locked &= undo.locks->modifiers;
  }
  return undo;
}

}  // namespace vornic::platform
