#pragma once
// What typing a key string through XTest sends, decided in pure code: where each
// key is found or which lent keycode types it, which modifiers are pressed (or
// locked) around it, when the group is switched and back, which locks are off
// while the string is typed and how they are put back. The injector only sends
// the steps, lends the keycodes and reads the keyboard's state when told to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/input/key_positions.h"
#include "platform/input/keystring.h"
#include "platform/input/xtest/borrowed_keys.h"

namespace vornic::platform {

// The keyboard as typing reads it, at the moment it is read: the server's map
// and its group state.
class TypingKeyboard {
 public:
  virtual const KeyPositions& layout() const = 0;
  // The keycode that sets a real modifier bit, or 0.
  virtual std::uint8_t modifierKey(int bit) const = 0;
  // The keycode of Alt, or 0.
  virtual std::uint8_t altKey() const = 0;
  virtual int effectiveGroup() const = 0;
  virtual int baseAndLatchedGroup() const = 0;
  // The keysym keycode gives while group is the keyboard's group and the real
  // modifiers mods are down (0 if none), as the server reads it.
  virtual Keysym keysymUnder(std::uint8_t keycode, int group, std::uint8_t mods) const = 0;

 protected:
  ~TypingKeyboard() = default;
};

// The X keysym of a named key (0 for NamedKey::None).
Keysym keysymOfNamedKey(NamedKey key);

// A key string resolved against the keyboard: one step per key action.
struct KeyStringPlan {
  struct Step {
    KeyAction::Type type = KeyAction::Type::Tap;
    Modifier modifier = Modifier::Shift;
    KeyPlace place;      // for a Tap found in the layout, or the modifier's key
    int lockGroup = -1;  // the group to switch to for this key, -1: as it is
    int borrow = -1;     // the request for a lent keycode, -1: none
    bool togglesLock = false;
  };
  // Why the keyboard cannot type the string; nothing of it is sent then.
  struct Fault {
    enum class Kind : std::uint8_t {
      NoKeysym,       // action names a character with no X keysym
      NoModifierKey,  // the map has no key for action's modifier
      NothingToLend,  // action needs a lent keycode and no keycode is spare
    };
    Kind kind = Kind::NoKeysym;
    KeyAction action;
  };

  std::vector<Step> steps;
  std::vector<BorrowedKeys::Request> requests;  // one per step typed by a lent keycode
  std::vector<std::size_t> stepOfRequest;
  std::optional<KeyAction> firstBorrowed;
  bool anyCharacter = false;
  bool anyLockKey = false;
  bool anyKeypadKey = false;
  bool anyModifier = false;
  std::optional<Fault> fault;
};

// Steps for every action against the keyboard as it is now; canLend: some
// keycode is spare to lend.
KeyStringPlan planKeyString(const std::vector<KeyAction>& actions, const TypingKeyboard& keyboard,
                            bool canLend);

// One thing the injector does for a string, in order.
struct XTestStep {
  enum class Kind : std::uint8_t {
    Press,               // keycode down (the guard hears of it first)
    Release,             // keycode up
    LockGroup,           // group becomes the locked group
    LockModifiers,       // the locks in affect are set to values
    LockInsteadOfPress,  // modifier bits `affect` locked to stand for a press (the guard hears first)
    ReadLocks,           // wait for the server, read its locks, then ask TypingRun::afterLockKey
    NoteLocks,           // tell the guard what to put back: locks affect := values, the group
    // Before a chord's modifiers are let go: wait until the server has handled
    // the keys so far, then a short pause, so that a window manager woken by
    // the chord (Alt+Tab) can take its grab while the modifier is still down.
    Settle,
  };
  Kind kind = Kind::Press;
  std::uint8_t keycode = 0;
  std::uint8_t affect = 0;
  std::uint8_t values = 0;
  int group = 0;
  friend bool operator==(const XTestStep&, const XTestStep&) = default;
};

// One key string as it is typed: its plan, how far it has gone, and the state
// of the locks, the group and the modifiers it holds. lockedInsteadOfPressed is
// the injector's record of the modifiers locked in place of a press; the calls
// that lock or unlock one update it.
class TypingRun {
 public:
  TypingRun() = default;
  explicit TypingRun(KeyStringPlan plan) : plan_(std::move(plan)) {}

  const KeyStringPlan& plan() const { return plan_; }
  bool started() const { return started_; }
  bool done() const { return next_ >= plan_.steps.size(); }

  // Locks would change what the keys type (Caps Lock gives upper case, Shift
  // Lock Shift+Tab, Num Lock keypad digits): they are off while such keys are
  // typed, toggled only by the string's own lock keys, and as they were
  // afterwards. lockedMods and lockedGroup: the server's, now.
  void start(std::uint8_t lockedMods, int lockedGroup, std::vector<XTestStep>& out);

  // Whether a batch of lent keycodes is to be planned before the next key.
  bool needsLending() const { return !batch_ && request_ < plan_.requests.size(); }
  std::size_t nextRequest() const { return request_; }
  // The batch planned for the requests from nextRequest() on: it serves the
  // keys up to the first one of the requests it leaves.
  void lend(BorrowedKeys::Batch batch);
  bool lending() const { return batch_.has_value(); }
  // Whether a key is to be sent before the batch (or the string) is done.
  bool keyReady() const { return next_ < (batch_ ? end_ : plan_.steps.size()); }
  // The steps of the next key; only while keyReady().
  void nextKey(const TypingKeyboard& keyboard, std::uint8_t& lockedInsteadOfPressed, std::vector<XTestStep>& out);
  // The batch whose keys have all been sent, if any; the next keys need the next batch.
  std::optional<BorrowedKeys::Batch> batchSent();
  // After a ReadLocks: what the string's own lock key did is kept, the rest is
  // turned off again. lockedMods: the server's locks now.
  void afterLockKey(std::uint8_t lockedMods, std::uint8_t lockedInsteadOfPressed, std::vector<XTestStep>& out);
  // Once the held keys are let go: what puts the locks and the group back.
  void finish(const TypingKeyboard& keyboard, std::uint8_t& lockedInsteadOfPressed, std::vector<XTestStep>& out);

 private:
  void noteLocks(std::vector<XTestStep>& out) const;
  void holdModifier(const TypingKeyboard& keyboard, std::uint8_t keycode, std::uint8_t mask,
                    std::uint8_t& lockedInsteadOfPressed, std::vector<XTestStep>& out, bool isAlt = false);
  void letGoModifier(std::uint8_t keycode, std::uint8_t mask, std::uint8_t& lockedInsteadOfPressed,
                     std::vector<XTestStep>& out);

  KeyStringPlan plan_;
  bool started_ = false;
  std::size_t next_ = 0;     // the next step to send
  std::size_t end_ = 0;      // the end of the steps the current batch serves
  std::size_t request_ = 0;  // the first request that no sent batch served
  std::optional<BorrowedKeys::Batch> batch_;
  std::uint8_t savedLocks_ = 0;
  int savedLockedGroup_ = 0;
  bool clearLocks_ = false;
  std::uint8_t toggled_ = 0;
  int lockedGroupNow_ = 0;
  std::uint8_t heldMods_ = 0;  // held by the key string itself
  bool keyUnderModifiers_ = false;  // a key was typed under the modifiers the string holds
  bool settled_ = false;            // the Settle before the next modifier's release is done
};

}  // namespace vornic::platform
