#pragma once
// A key string as the key changes and pauses the virtual keyboard sends for it,
// worked out whole before anything is sent.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/input/keystring.h"
#include "platform/input/uinput/evdev_keymap.h"

namespace vornic::platform {

// The kernel keeps a short queue of events for each reader of a device (about 128
// for this one); a long key string sent at once would overflow the compositor's
// while it draws a frame, and keys would be lost. So a long string goes out in
// bursts of half a queue, with a pause after each long enough for a compositor
// that is busy for a whole frame to catch up. Short strings go out at once.
struct UinputPacing {
  int eventsPerBurst = 64;
  std::chrono::microseconds pause{8000};
  // How a pause is waited, in place; empty: typing goes on from the event loop
  // once the pause is over.
  std::function<void(std::chrono::microseconds)> wait;
};

// One step: a key goes down or up (each its own report of two events), or the
// sender waits.
struct TypingStep {
  enum class Kind : std::uint8_t { Press, Release, Pause };
  Kind kind = Kind::Press;
  std::uint16_t code = 0;             // KEY_*, for Press and Release
  std::chrono::microseconds pause{};  // for Pause
  friend bool operator==(const TypingStep&, const TypingStep&) = default;
};

struct TypingPlan {
  std::vector<TypingStep> steps;
  // The first character the layout has no key for; then steps is empty, so that a
  // string the layout cannot type sends nothing at all.
  std::optional<char32_t> missingCharacter;
};

// The key code of a named key (0 for NamedKey::None).
std::uint16_t evdevCodeOfNamedKey(NamedKey key);

// The steps that type actions under keymap, with the locks as the compositor
// holds them, paced as pacing says (its wait is not used here).
TypingPlan planTyping(const std::vector<KeyAction>& actions, const EvdevKeymap& keymap,
                      LockState locks, const UinputPacing& pacing);

}  // namespace vornic::platform
