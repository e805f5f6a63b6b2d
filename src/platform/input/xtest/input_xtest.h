#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "platform/input/input.h"
#include "platform/input/input_failure.h"

namespace vornic::platform {
// How long typing waits on the desktop: what a user needs, and shorter in tests,
// which would otherwise wait these out.
struct XTestWaits {
  // How long typing waits for the proof that a target handled its keys before it
  // leaves the rest of the string untyped rather than risk wrong characters.
  std::chrono::milliseconds proofLimit = std::chrono::seconds(10);
  // Lent keycodes are given back once typing has been idle this long: the next
  // string of a burst (a button pressed again a few seconds later) finds its
  // characters still lent, with no keymap change for every client to reload, and
  // other programs that lend keycodes (xdotool) find them free soon after.
  std::chrono::milliseconds giveBackAfter = std::chrono::seconds(10);
};

// The XTest injector on $DISPLAY, or why there is none (no display, or a server
// without the XTEST extension).
OrFailure<std::unique_ptr<InputInjector>> makeXTestInjector(XTestWaits waits = {});
}  // namespace vornic::platform
