#pragma once
// A small process that outlives the program: X never lets go of what a dead
// XTest client held, so the guard learns from the program what it holds (mouse
// buttons, keys, lent keycodes) and, when the program ends without saying that
// it let go of everything (a crash, SIGKILL), releases it and gives the lent
// keycodes back. It exits as soon as the program has gone, and does nothing
// after a clean end. Under a virtual input device the kernel does this itself.
#include <array>
#include <cstdint>

#include "platform/input/guard_ledger.h"
#include "platform/system/unique_fd.h"

namespace vornic::platform {

// Starts the guard where the input may go through XTest (a DISPLAY is set).
// Call it before any thread and any X connection of the program exist: it
// forks.
void startInputGuard();

// The program's end of the guard: every call is a no-op when no guard runs.
class InputGuardLink {
 public:
  // The injector's X connection is in use; window ends with that connection.
  void presence(std::uint32_t window) { send({GuardMessage::Kind::Presence, 0, window}); }
  // Announced before the press reaches the server, and after the release.
  void buttonDown(unsigned button) { send({GuardMessage::Kind::ButtonDown, button}); }
  void buttonUp(unsigned button) { send({GuardMessage::Kind::ButtonUp, button}); }
  void keyDown(std::uint8_t keycode) { send({GuardMessage::Kind::KeyDown, keycode}); }
  void keyUp(std::uint8_t keycode) { send({GuardMessage::Kind::KeyUp, keycode}); }
  // Before the keysyms are written: keycode will hold now = (plain, Shift).
  void lend(std::uint8_t keycode, std::array<Keysym, 2> now, std::array<Keysym, 2> before = {}) {
    send({GuardMessage::Kind::Lend, keycode, 0, now, before});
  }
  // keycode is not ours to give back any more.
  void giveBack(std::uint8_t keycode) { send({GuardMessage::Kind::Return, keycode}); }
  // Before typing changes the locks or the group: what to put back if the
  // program dies before it does, the modifiers (those in `modifiers` set to
  // their state in `locked`) and the locked group.
  void locks(std::uint8_t modifiers, std::uint8_t locked, int group) {
    send(GuardMessage::locks(modifiers, locked, static_cast<std::uint32_t>(group)));
  }
  // Before modifiers are locked in place of pressing their key.
  void lockedInsteadOfPressed(std::uint8_t modifiers) {
    send({GuardMessage::Kind::LockedInsteadOfPressed, modifiers});
  }
  // The locks and the group are back as they were noted (sent once the
  // requests that put them back are on their way to the server).
  void locksRestored() { send({GuardMessage::Kind::LocksRestored}); }
  // Everything held is released and every lent keycode given back.
  void allReleased() { send({GuardMessage::Kind::AllReleased}); }
  // The guard is not needed here (no XTest): it ends now.
  void dismiss();

  bool running() const { return fd_.valid(); }
  bool inUse() const { return inUse_; }

  void attach(UniqueFd fd) { fd_ = std::move(fd); }

 private:
  void send(const GuardMessage& message);
  UniqueFd fd_;
  bool inUse_ = false;
};

InputGuardLink& inputGuard();

// The guard's own loop, in the forked process: reads messages from fd until it
// closes, undoes what is left, and ends the process.
[[noreturn]] void runInputGuard(int fd);

}  // namespace vornic::platform
