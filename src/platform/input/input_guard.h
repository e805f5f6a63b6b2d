#pragma once
// A small process that outlives the program: X never lets go of what a dead
// XTest client held, so the guard learns from the program what it holds (mouse
// buttons, keys, lent keycodes) and, when the program ends without saying that
// it let go of everything (a crash, SIGKILL), releases it and gives the lent
// keycodes back. It exits as soon as the program has gone, and does nothing
// after a clean end. Under a virtual input device the kernel does this itself.
//
// It runs in a session of its own, so that what ends the program's process group
// or session does not end it, and under a name of its own. The link to it never
// blocks the program: a guard that has died, or that does not keep up, is
// replaced by a new one that is told what is held now.
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/input/guard_ledger.h"
#include "platform/system/unique_fd.h"

namespace vornic::platform {

// Starts the guard where the input may go through XTest (a DISPLAY is set): the
// program's own file run again, as runInputGuardIfAsked takes it. Safe with
// threads running: the new process only execs.
void startInputGuard();

// In a process started as the guard, runs the guard and never returns; otherwise
// returns at once. First thing in main.
void runInputGuardIfAsked(int argc, char** argv);

// The guard's process name: without the program's name in it, so that a kill by
// the program's name ends the program but not what cleans up after it.
inline constexpr const char* kInputGuardName = "vrn-input-guard";

// The program's end of the guard: every call is a no-op when no guard runs.
class InputGuardLink {
 public:
  // The injector's X connection is in use; window ends with that connection.
  void presence(std::uint32_t window) {
    send({GuardMessage::Kind::Presence, static_cast<std::uint32_t>(::getpid()), window});
  }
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

  // A guard just started on the other end of fd; it is told what is held now.
  void attach(UniqueFd fd, pid_t pid);

 private:
  void send(const GuardMessage& message);
  void flush();
  void watch();
  void replace();
  UniqueFd fd_;
  pid_t pid_ = 0;
  bool inUse_ = false;
  bool dismissed_ = false;
  int started_ = 0;
  GuardLedger told_;    // what the guard has been told, to tell a new one
  std::string queued_;  // messages the guard has not taken yet
  struct Watch;
  Watch* watch_ = nullptr;  // owned by the application object, made once it exists
};

InputGuardLink& inputGuard();

// The guard's own loop, in the forked process: reads messages from fd until it
// closes, undoes what is left, and ends the process.
[[noreturn]] void runInputGuard(int fd);

}  // namespace vornic::platform
