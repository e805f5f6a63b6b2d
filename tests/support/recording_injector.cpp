/*
 * Turns injected input into words appended to one list in call order, with no display involved,
 * and keeps just enough state for later queries to agree with it: a pointer position and the
 * strings still being typed. Refused presses, releases and key strings are recorded too, in a form
 * of their own, so a transcript shows the attempt as well as the success.
 */
#include "support/recording_injector.h"

#include "platform/input/keystring.h"

namespace vornic::platform {

namespace {
const char* buttonWord(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return "left";
    case MouseButton::Middle: return "middle";
    case MouseButton::Right: return "right";
  }
  // Reached only by a value outside the three cases; a button of value 7 is then recorded as
  // "press(7)" and the press fails.
  return nullptr;
}
}  // namespace

bool RecordingInjector::move(std::int32_t dx, std::int32_t dy) {
  calls_.push_back("move(" + std::to_string(dx) + "," + std::to_string(dy) + ")");
  // Moves add up without limits: from 0,0, move(0,4) and then move(1,-1) leave the pointer at 1,3.
  pointer.x += dx;
  pointer.y += dy;
  return true;
}

bool RecordingInjector::scroll(std::int32_t dx, std::int32_t dy) {
  calls_.push_back("scroll(" + std::to_string(dx) + "," + std::to_string(dy) + ")");
  return true;
}

bool RecordingInjector::press(MouseButton button) {
  const char* word = buttonWord(button);
  if (!word) {
    calls_.push_back("press(" + std::to_string(static_cast<int>(button)) + ")");
    return false;
  }
  calls_.push_back(std::string(word) + "down");
  return true;
}

bool RecordingInjector::release(MouseButton button) {
  const char* word = buttonWord(button);
  if (!word) {
    calls_.push_back("release(" + std::to_string(static_cast<int>(button)) + ")");
    return false;
  }
  calls_.push_back(std::string(word) + "up");
  return true;
}

std::optional<PointerPosition> RecordingInjector::pointerPosition() {
  // Recorded before the failure check, so a read that finds nothing still shows in the transcript.
  calls_.emplace_back("getpos");
  if (failPointerRead) return std::nullopt;
  return pointer;
}

bool RecordingInjector::placePointer(std::int32_t x, std::int32_t y) {
  calls_.push_back("setpos(" + std::to_string(x) + "," + std::to_string(y) + ")");
  pointer = {x, y};
  return true;
}

bool RecordingInjector::typeKeys(std::string_view keys) {
  if (failKeys || !parseKeyString(keys)) {
    // A refused string never becomes pending, even with queueTyping set.
    calls_.push_back("rejected(" + std::string(keys) + ")");
    return false;
  }
  calls_.push_back("key(" + std::string(keys) + ")");
  if (queueTyping) pending.emplace_back(keys);
  return true;
}

void RecordingInjector::releaseAll() {
  // Recorded even with nothing pending, unlike cancelTyping, which stays silent right after this
  // call.
  pending.clear();
  calls_.emplace_back("releaseall");
}

// Recorded only where there is something to cancel.
void RecordingInjector::cancelTyping() {
  if (pending.empty()) return;
  pending.clear();
  calls_.emplace_back("canceltyping");
}

std::string RecordingInjector::transcript() const {
  std::string out;
  for (const auto& call : calls_) {
    if (!out.empty()) out += ' ';
    out += call;
  }
  return out;
}

}  // namespace vornic::platform
