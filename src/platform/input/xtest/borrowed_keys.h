#pragma once
// Keycodes that have no keysym of their own, lent to the characters the layout
// lacks. A client looks a key event up in the keymap when it reads the event,
// not when it was sent, so a borrowed keycode must not be given another keysym
// while an earlier event on it may still be unread: every distinct character of
// one batch has a slot of its own (a keycode's plain or Shift level), and a slot
// that held something else is given a new keysym only once the client is known
// to have handled its last use, or, where that cannot be known, once a pause
// long enough for a busy client has passed since then.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/input/key_positions.h"

namespace vornic::platform {

class BorrowedKeys {
 public:
  using Clock = std::chrono::steady_clock;

  // reusePause: how old a slot's last use must be before it takes a new keysym
  // when nothing shows that the client has handled it.
  explicit BorrowedKeys(Clock::duration reusePause) : reusePause_(reusePause) {}

  // The keycodes that may be lent now, in the order to use them. What an
  // earlier call lent on a keycode still in the list is kept; the rest is
  // forgotten (someone else has taken those keycodes over).
  void setKeycodes(const std::vector<std::uint8_t>& keycodes);
  // Forgets what keycode was lent to: it no longer holds it.
  void forget(std::uint8_t keycode);
  bool empty() const { return keys_.empty(); }
  std::size_t keycodeCount() const { return keys_.size(); }

  // One character to type through a borrowed keycode. shifted != 0: the key is
  // pressed with Shift held by the key string, so its Shift level must be that.
  struct Request {
    Keysym plain = 0;
    Keysym shifted = 0;
    friend bool operator==(const Request&, const Request&) = default;
  };

  struct Slot {
    std::uint8_t keycode = 0;
    std::uint8_t level = 0;  // 1: with Shift
    friend bool operator==(const Slot&, const Slot&) = default;
  };

  // Slots for requests[from ...], as many in a row as can be held at once.
  struct Batch {
    std::size_t from = 0;
    std::size_t count = 0;                // requests served, from `from` on
    std::vector<Slot> slots;              // one per request served
    std::vector<std::uint8_t> rewrites;   // keycodes whose keysyms change, ascending
    Clock::time_point notBefore{};        // when the rewrites may be sent unproven
    // The latest use of a rewritten slot after handledUpTo: the rewrites wait
    // for proof that the client has handled the keys sent until then (or for
    // notBefore). Epoch: none, they may be sent at once.
    Clock::time_point unhandledUse{};
  };
  // handledUpTo: every key sent until then is known to be handled by its client.
  Batch plan(const std::vector<Request>& requests, std::size_t from, Clock::time_point now,
             Clock::time_point handledUpTo = {});

  // Records that the batch's keysyms were written and its keys sent at sentAt.
  void commit(const Batch& batch, Clock::time_point sentAt);

  // Forgets the last plan: its keysyms are not written (the batch waits).
  void dropPlan() { planned_ = keys_; }

  // The two keysyms to write for keycode (plain, Shift), as planned or committed.
  std::pair<Keysym, Keysym> keysymsOf(std::uint8_t keycode) const;
  // Keycodes that hold a keysym of ours, the last plan's counted as written
  // (its keys may be under way): a plan that is not written is dropped.
  std::vector<std::uint8_t> lentKeycodes() const;
  // When the last key on any lent slot was sent (epoch: none was).
  Clock::time_point latestUse() const;

 private:
  struct Level {
    Keysym keysym = 0;
    Clock::time_point lastUse{};  // epoch: never pressed
  };
  struct Key {
    std::uint8_t keycode = 0;
    Level levels[2];
  };

  struct Planning;

  Clock::duration reusePause_;
  std::vector<Key> keys_;     // as last committed
  std::vector<Key> planned_;  // as the last plan would leave them
};

}  // namespace vornic::platform
