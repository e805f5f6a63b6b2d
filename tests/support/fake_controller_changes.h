#pragma once
// Scripted word of controller changes for tests: which ids can be watched, and an
// announcement whenever the test says that a controller changed.
#include <set>

#include "platform/controller/controller_changes.h"

namespace vornic::platform {

class FakeControllerChanges final : public ControllerChanges {
 public:
  std::set<std::uint32_t> watchable;  // ids whose changes are announced
  int watchCalls = 0;

  bool watch(std::uint32_t id) override {
    ++watchCalls;
    return watchable.count(id) > 0;
  }
  bool watching(std::uint32_t id) const override { return watchable.count(id) > 0; }
  // A controller changed (moved, pressed, unplugged, back).
  void change() { announce(); }
  // The same, announced from the node's readiness event, as a watched node does.
  void changeFromReadiness() { announceReadiness(); }

  bool arrivals = false;  // whether arrivals are announced
  bool announcesArrivals() const override { return arrivals; }
  // A controller may have joined.
  void arrive() { announceArrival(); }
};

}  // namespace vornic::platform
