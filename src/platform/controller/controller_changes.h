#pragma once
// Word that a controller may have changed (a stick, a button or a hat moved, the
// controller went or came back), so that its readers need not look on a clock.
// It says only when to read; what changed is read from the joystick service.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vornic::platform {

class JoystickService;

class ControllerChanges {
 public:
  virtual ~ControllerChanges() = default;
  // Makes the controller bound to id the one watched (in place of any other).
  // True when every later change of what a read of id reports will be announced;
  // false when it cannot be, and the caller must go on looking on its clock.
  virtual bool watch(std::uint32_t id) = 0;
  // Whether id is the one watched now, so that every change since its watch
  // began is announced; asks nothing of the joystick service.
  virtual bool watching(std::uint32_t /*id*/) const { return false; }

  // Whether the controller bound to id, though the service still reports it,
  // answers its own reads with an error, as a device that has gone does.
  virtual bool readsFail(std::uint32_t /*id*/) { return false; }

  // Runs on the window's thread at each announcement.
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }
  // Runs after the listener when the announcement came from the watched node's
  // own readiness, in that event's handler: where the readers it woke may read
  // at once rather than from a timer.
  void setAfterReadiness(std::function<void()> hook) { afterReadiness_ = std::move(hook); }
  // Whether the announcement being made comes from the node's readiness.
  bool announcingReadiness() const { return announcingReadiness_; }
  // How many announcements have been made: a read from before the count last
  // moved may be stale.
  unsigned announcements() const { return announcements_; }

  // Whether a controller that joins the system is announced, so that a list of
  // controllers need not be looked over on a clock.
  virtual bool announcesArrivals() const { return false; }
  // Runs on the window's thread when a controller may have joined.
  void setArrivalListener(std::function<void()> listener) { arrivalListener_ = std::move(listener); }

 protected:
  void announce() {
    ++announcements_;
    if (listener_) listener_();
  }
  // An announcement from the node's readiness event itself.
  void announceReadiness() {
    announcingReadiness_ = true;
    announce();
    announcingReadiness_ = false;
    // Without a listener nobody was woken (and its owner may be gone).
    if (listener_ && afterReadiness_) afterReadiness_();
  }
  void announceArrival() {
    if (arrivalListener_) arrivalListener_();
  }

 private:
  std::function<void()> listener_;
  std::function<void()> afterReadiness_;
  std::function<void()> arrivalListener_;
  bool announcingReadiness_ = false;
  unsigned announcements_ = 0;
};

// For a service that can announce nothing: every caller keeps its clock.
class NoControllerChanges final : public ControllerChanges {
 public:
  bool watch(std::uint32_t) override { return false; }
};

// Opens a controller's device node for reading without blocking: a descriptor,
// or -1. Each open must get its own copy of every event, as a device node gives.
using DeviceOpener = std::function<int(const std::string& path)>;

// Watches the device node that the service names for a controller, through a
// descriptor of its own; while the controller is away, the folder its node was
// in, for its return. Announces nothing where the platform has no such nodes.
// The default opener opens the node read-only. For settle after a node went or
// appeared, watch() says no, so that the caller looks on its clock while the
// joystick service catches up with the new node. deviceFolder is where a
// controller that was never seen would appear: a new node there, or one that
// the joystick service reports itself, is announced as an arrival.
std::unique_ptr<ControllerChanges> makeControllerChanges(
    JoystickService& joystick, DeviceOpener open = {},
    std::chrono::milliseconds settle = std::chrono::seconds(1), std::string deviceFolder = "/dev/input/");

}  // namespace vornic::platform
