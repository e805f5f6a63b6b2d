#pragma once
// What the program holds in the X server, as the guard process hears of it, and
// what the guard must undo when the program dies without saying that it let go
// of everything. Pure: the guard process feeds it the messages it reads and the
// server's state it queries.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/input/key_positions.h"

namespace vornic::platform {

// One message from the program to its guard: a fixed-size record, so that each
// write is one atomic piece of the stream.
struct GuardMessage {
  enum class Kind : std::uint32_t {
    Presence = 1,     // value: a window of the injector's X connection, gone when it is; code: the program's pid
    ButtonDown = 2,   // code: X button number, sent before the press
    ButtonUp = 3,     // sent after the release
    KeyDown = 4,      // code: keycode
    KeyUp = 5,
    Lend = 6,         // code: keycode, now: the keysyms written, before: what it held first
    Return = 7,       // code: keycode no longer ours (emptied by us, or another client's)
    AllReleased = 8,  // nothing is held and every lent keycode is back: a clean end
    // Sent before typing changes the locks or the group. code: the modifiers to
    // put back (low byte) and their locked state (next byte); value: the locked
    // group to put back.
    Locks = 9,
    LockedInsteadOfPressed = 10,  // code: modifiers about to be locked in place of a press
    LocksRestored = 11,           // the locks and the group are as they were
  };
  Kind kind = Kind::AllReleased;
  std::uint32_t code = 0;
  std::uint32_t value = 0;
  std::array<Keysym, 2> now{};     // plain, Shift
  std::array<Keysym, 2> before{};  // plain, Shift; both 0: no keysym
  friend bool operator==(const GuardMessage&, const GuardMessage&) = default;

  static GuardMessage locks(std::uint8_t modifiers, std::uint8_t locked, std::uint32_t group) {
    return {Kind::Locks, modifiers | (std::uint32_t{locked} << 8), group};
  }
};

// What an ended copy's record says it held: the keycodes and X buttons to let go
// where the server still shows them down. Anything else in the record is skipped.
struct HeldRecord {
  std::vector<std::uint8_t> keys;
  std::vector<std::uint8_t> buttons;
  friend bool operator==(const HeldRecord&, const HeldRecord&) = default;
};
HeldRecord readHeldRecord(const std::uint32_t* items, std::size_t count);

class GuardLedger {
 public:
  void apply(const GuardMessage& message);

  // True when the last message said that everything was let go.
  bool cleanEnd() const { return cleanEnd_; }
  // The window whose end shows that the server has handled all the program sent.
  std::optional<std::uint32_t> presenceWindow() const { return presence_; }
  // The program's process id, as it said with its presence.
  std::uint32_t program() const { return program_; }

  // A lent keycode to give back: write `before` if it holds one of `ours`
  // (the keysyms last written, or those before them while that write may not
  // have reached the server); one that holds something else is another
  // client's now and stays as it is.
  struct Restore {
    std::uint8_t keycode = 0;
    std::vector<std::pair<Keysym, Keysym>> ours;
    std::pair<Keysym, Keysym> before{};
    friend bool operator==(const Restore&, const Restore&) = default;
  };
  // The locked modifiers and group as they were before typing changed them.
  struct Locks {
    std::uint8_t modifiers = 0;  // those to set
    std::uint8_t locked = 0;     // which of them are locked
    std::uint32_t group = 0;
    friend bool operator==(const Locks&, const Locks&) = default;
  };
  struct Undo {
    std::vector<std::uint8_t> keys;     // keycodes to release, ascending
    std::vector<std::uint8_t> buttons;  // X buttons to release, ascending
    std::vector<Restore> keycodes;      // ascending by keycode
    std::optional<Locks> locks = std::nullopt;  // put back after the keys are released
    friend bool operator==(const Undo&, const Undo&) = default;
  };
  // What to undo, given what the server shows held now (keys by keycode,
  // buttons by X button number). A release the program announced may not have
  // reached the server: a key or button the program ever pressed that the
  // server still shows down is released too.
  Undo undo(const std::bitset<256>& keysDown, const std::bitset<256>& buttonsDown) const;

  // The messages that bring a new ledger to this one's state: what a guard that
  // replaces one gone is told of what is held now.
  std::vector<GuardMessage> replay() const;

  // The keys and buttons held, as a record a later copy reads when the guard has
  // died with the program: keycodes as they are, X buttons plus kButtonMark.
  static constexpr std::uint32_t kButtonMark = 0x100;
  std::vector<std::uint32_t> heldRecord() const;

  friend bool operator==(const GuardLedger&, const GuardLedger&) = default;

 private:
  struct Lent {
    std::pair<Keysym, Keysym> now{};
    std::optional<std::pair<Keysym, Keysym>> previous;
    std::pair<Keysym, Keysym> before{};
    friend bool operator==(const Lent&, const Lent&) = default;
  };
  bool cleanEnd_ = false;
  std::optional<std::uint32_t> presence_;
  std::uint32_t program_ = 0;
  std::bitset<256> keysHeld_;
  std::bitset<256> keysPressed_;
  std::bitset<256> buttonsHeld_;
  std::bitset<256> buttonsPressed_;
  std::array<std::optional<Lent>, 256> lent_{};
  std::optional<Locks> locks_;
  // Every modifier locked in place of a press since the locks were noted: one
  // unlocked since is at its saved state already, so setting it again is safe,
  // and the unlock may never have reached the server.
  std::uint8_t lockedInstead_ = 0;
};

}  // namespace vornic::platform
