#pragma once
// Dwell click: once the pointer, moved by the controller, has gone beyond the
// radius from where it last rested, a wait begins; when it has then stayed within
// the radius for the dwell time, one click. No second click until the pointer has
// gone beyond the radius again; a cancel ends the wait the same way. Pure: moves
// and times are handed in; the poll keeps the one timer a wait needs.
#include <cstdint>

namespace vornic::emulation {

class Dwell {
 public:
  // A move the controller made. True when a wait began with it.
  bool noteMove(std::int32_t dx, std::int32_t dy, double now, double radius, double seconds);
  // At now: true when the click is due (the wait ends with it).
  bool due(double now);
  // Seconds until the click, while waiting.
  double remaining(double now) const { return deadline_ - now; }
  bool waiting() const { return waiting_; }
  void cancel() { waiting_ = false; }
  void reset();

 private:
  double offsetX_ = 0, offsetY_ = 0;  // from where the pointer last rested
  bool waiting_ = false;
  double deadline_ = 0;
};

}  // namespace vornic::emulation
