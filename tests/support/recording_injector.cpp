#include "support/recording_injector.h"

#include "platform/input/keystring.h"

namespace vornic::platform {

namespace {
const char* flagWord(std::uint32_t flags) {
  switch (flags) {
    case MOUSEEVENTF_LEFTDOWN: return "leftdown";
    case MOUSEEVENTF_LEFTUP: return "leftup";
    case MOUSEEVENTF_RIGHTDOWN: return "rightdown";
    case MOUSEEVENTF_RIGHTUP: return "rightup";
    case MOUSEEVENTF_MIDDLEDOWN: return "middledown";
    case MOUSEEVENTF_MIDDLEUP: return "middleup";
    default: return nullptr;
  }
}
}  // namespace

bool RecordingInjector::mouse_event(std::uint32_t flags, std::int32_t dx, std::int32_t dy) {
  if (flags == MOUSEEVENTF_MOVE) {
    calls_.push_back("move(" + std::to_string(dx) + "," + std::to_string(dy) + ")");
    pointer.x += dx;
    pointer.y += dy;
    return true;
  }
  if (const char* word = flagWord(flags)) {
    calls_.emplace_back(word);
    return true;
  }
  calls_.push_back("mouse_event(" + std::to_string(flags) + ")");
  return false;
}

bool RecordingInjector::GetCursorPos(POINT& point) {
  calls_.emplace_back("getpos");
  point = pointer;
  return true;
}

bool RecordingInjector::SetCursorPos(std::int32_t x, std::int32_t y) {
  calls_.push_back("setpos(" + std::to_string(x) + "," + std::to_string(y) + ")");
  pointer = {x, y};
  return true;
}

bool RecordingInjector::SendKeys(std::string_view keys) {
  if (failKeys || !parseKeyString(keys)) {
    calls_.push_back("rejected(" + std::string(keys) + ")");
    return false;
  }
  calls_.push_back("key(" + std::string(keys) + ")");
  if (queueTyping) pending.emplace_back(keys);
  return true;
}

void RecordingInjector::releaseAll() {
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
