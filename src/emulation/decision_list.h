#pragma once
// The actions that one poll tick decides on, in the order they are taken. Held in
// place: a tick runs a thousand times a second and allocates nothing for them.
#include <array>
#include <cassert>
#include <cstddef>

namespace vornic::emulation {

template <typename Action, std::size_t Capacity>
class DecisionList {
 public:
  void push(const Action& action) {
    assert(size_ < Capacity && "a tick decides on more actions than it can take");
    actions_[size_++] = action;
  }
  const Action* begin() const { return actions_.data(); }
  const Action* end() const { return actions_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::array<Action, Capacity> actions_{};
  std::size_t size_ = 0;
};

}  // namespace vornic::emulation
