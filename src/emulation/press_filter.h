#pragma once
// Tremor filtering of the button code: a press of the same code that comes within
// a set time of its release is ignored, as the bounce of an unsteady hand, for as
// long as it is held. Pure: the time of each tick is handed in, in seconds.
#include <cstdint>

namespace vornic::emulation {

class PressFilter {
 public:
  // The code this tick acts on: code, or 0 while an ignored repeat is held.
  std::uint32_t filter(std::uint32_t code, double now, double ignoreSeconds);

 private:
  std::uint32_t previous_ = 0;
  std::uint32_t released_ = 0;  // the code let go last, and when
  double releasedAt_ = 0;
  bool ignoring_ = false;
};

// Drag lock: each new press of its code turns the held left button over, down
// on one press and up on the next. Pure: it says what to do, the poll does it.
class DragLock {
 public:
  enum class Turn : std::uint8_t { None, Press, Release };
  Turn onCode(std::uint32_t code, std::uint32_t lockCode);
  bool holding() const { return holding_; }
  // Forgets the hold once whoever released it has said so.
  void released() { holding_ = false; }

 private:
  std::uint32_t previous_ = 0;
  bool holding_ = false;
};

}  // namespace vornic::emulation
