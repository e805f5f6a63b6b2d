#include "emulation/press_filter.h"

namespace vornic::emulation {

std::uint32_t PressFilter::filter(std::uint32_t code, double now, double ignoreSeconds) {
  if (code != previous_) {
    // A release of an ignored repeat counts as well, so that a run of bounces
    // stays one press.
    if (previous_ != 0) {
      released_ = previous_;
      releasedAt_ = now;
    }
    ignoring_ = code != 0 && code == released_ && now - releasedAt_ < ignoreSeconds;
    previous_ = code;
  }
  return ignoring_ ? 0 : code;
}

DragLock::Turn DragLock::onCode(std::uint32_t code, std::uint32_t lockCode) {
  const bool newPress = code == lockCode && previous_ != lockCode;
  previous_ = code;
  if (!newPress) return Turn::None;
  holding_ = !holding_;
  return holding_ ? Turn::Press : Turn::Release;
}

}  // namespace vornic::emulation
