#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace vornic::platform {

// Picks out the X server's repeats of a keymap notice. For one change of the
// core keyboard's keymap the server sends its listeners the same XKB map
// notice twice, and a toolkit that reloads its keymap for each does the work
// twice. A repeat is safe to drop when the notice let through before it was
// handled (the keymap read back) before the next event: both carry the
// sequence number of the listener's last request the server had read, so the
// change behind the repeat was made before any request of that read back.
class RepeatedKeymapNotices {
 public:
  static constexpr std::size_t kEventSize = 32;
  // xkbFirstEvent: the XKB extension's first event code on this server.
  explicit RepeatedKeymapNotices(std::uint8_t xkbFirstEvent) : xkbFirstEvent_(xkbFirstEvent) {}

  // event: an event as it came off the wire. True for a map notice equal, byte
  // for byte, to the last one let through with no event of another sequence
  // number between; false for every other event, which is then let through.
  bool repeats(std::span<const std::uint8_t, kEventSize> event);

 private:
  std::uint8_t xkbFirstEvent_;
  bool held_ = false;  // lastLetThrough_ holds a map notice of sequence_
  std::uint16_t sequence_ = 0;
  std::array<std::uint8_t, kEventSize> lastLetThrough_{};
};

}  // namespace vornic::platform
