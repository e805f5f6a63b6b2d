#pragma once
// Proof that the clients which received keys have handled them. A client looks
// a key event up in the keymap when it reads the event, so a lent keycode takes
// a new keysym (or is given back) only once every window that received keys on
// it has shown that it read them: by answering a _NET_WM_PING, or, for a client
// on this machine, by its process going back to waiting for input.
#include <chrono>
#include <cstdint>
#include <vector>

#include <sys/types.h>

#include "platform/input/xtest/process_look.h"

struct _XDisplay;

namespace vornic::platform {

// The window that the focused client gave the window manager's properties to:
// the focus window or the nearest of its ancestors with WM_PROTOCOLS or a
// process id. 0 when the focus is on no such window (none, the root, or
// PointerRoot: the keys go to whatever window is under the pointer).
unsigned long focusedClientWindow(_XDisplay* display);

class HandledProof {
 public:
  using Clock = std::chrono::steady_clock;

  // windows: every client window that received keys since the last proof (0
  // for keys whose receiver is not known). began: no key sent after it needs
  // this proof.
  HandledProof(_XDisplay* display, const std::vector<unsigned long>& windows, Clock::time_point began);
  ~HandledProof();
  HandledProof(const HandledProof&) = delete;
  HandledProof& operator=(const HandledProof&) = delete;

  // Every receiver that can show it has shown it (gone ones count as shown).
  bool check();
  // Some receiver can show nothing (no ping, not on this machine, not known):
  // for it only a pause since its keys can stand in.
  bool someUnprovable() const { return unprovable_; }
  // Some receiver's process is stopped now: it will read nothing until it runs.
  bool someStopped() const { return stopped_; }
  Clock::time_point coversUpTo() const { return began_; }

 private:
  struct Receiver {
    enum class Kind { Ping, Process, Done } kind = Kind::Done;
    unsigned long window = 0;
    pid_t pid = 0;
    long stamp = 0;
    IdleWatch idle;
  };

  void sendPing(Receiver& receiver);
  void readAnswers();

  _XDisplay* display_;
  Clock::time_point began_;
  std::vector<Receiver> receivers_;
  bool unprovable_ = false;
  bool stopped_ = false;
  bool pinged_ = false;
  unsigned long protocols_ = 0;
  unsigned long ping_ = 0;
};

}  // namespace vornic::platform
