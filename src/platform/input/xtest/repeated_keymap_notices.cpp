#include "platform/input/xtest/repeated_keymap_notices.h"

#include <algorithm>
#include <cstring>

namespace vornic::platform {

namespace {
constexpr std::uint8_t kXkbMapNotify = 1;  // the xkbType of a map notice
}  // namespace

bool RepeatedKeymapNotices::repeats(std::span<const std::uint8_t, kEventSize> event) {
  // Byte 0 is the event code (the top bit marks a sent one), byte 1 the XKB
  // event's kind, bytes 2-3 the sequence number in the client's byte order.
  std::uint16_t sequence = 0;
  std::memcpy(&sequence, event.data() + 2, sizeof sequence);
  if (!held_ || sequence != sequence_) held_ = false;
  sequence_ = sequence;
  if ((event[0] & 0x7f) != xkbFirstEvent_ || event[1] != kXkbMapNotify) return false;
  if (held_ && std::equal(event.begin(), event.end(), lastLetThrough_.begin())) return true;
  std::copy(event.begin(), event.end(), lastLetThrough_.begin());
  held_ = true;
  return false;
}

}  // namespace vornic::platform
