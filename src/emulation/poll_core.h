#pragma once
// What both polls share around their ticks: a tick that comes while one is running
// is skipped, and each tick notes the controls that it saw and whether it did
// anything, so that the schedule can tell when the next could only do nothing.
#include <cstdint>
#include <optional>
#include <utility>

#include "controller/controller.h"
#include "emulation/poll_schedule.h"

namespace vornic::emulation {

// Controls is what a tick reads of the window's controls, read anew by
// readControls() for every tick and every comparison.
template <typename Controls>
class TrackedPoll : public Poll {
 public:
  bool running() const final { return running_; }
  bool nextTickIsIdle() const final { return nextTickIsIdle_; }
  bool controlsChanged() const final { return lastSeen_ != seenNow(); }

 protected:
  explicit TrackedPoll(controller::ControllerLink& link) : link_(link) {}
  ~TrackedPoll() override = default;

  // The controls as they stand now.
  virtual Controls readControls() const = 0;

  // Runs tick(controls) unless a tick is running; false when skipped. The tick
  // acts on the controls read for it and returns whether it did anything (moved,
  // pressed, stepped, typed, waited).
  template <typename Tick>
  bool track(Tick&& tick) {
    if (running_) return false;
    const Running guard(running_);
    Seen seen = seenNow();
    const bool didSomething = std::forward<Tick>(tick)(std::as_const(seen.controls));
    // Whether the read could have changed since is the schedule's to judge.
    nextTickIsIdle_ = !didSomething;
    lastSeen_ = std::move(seen);
    return true;
  }

  controller::ControllerLink& link_;

 private:
  // What a tick's outcome depends on besides the controller: compared, not used.
  struct Seen {
    std::uint32_t controllerId = 0;
    Controls controls;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  struct Running {
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool& flag_;
  };
  Seen seenNow() const { return {link_.selectedId(), readControls()}; }

  bool running_ = false;
  bool nextTickIsIdle_ = false;
  std::optional<Seen> lastSeen_;
};

}  // namespace vornic::emulation
