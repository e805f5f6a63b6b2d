#pragma once
// A test injector that records every call as readable text, e.g.
//   "move(0,4) key({DOWN}) leftdown leftup getpos setpos(1,5)"
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace vornic::platform {

class RecordingInjector final : public InputInjector {
 public:
  bool mouse_event(std::uint32_t flags, std::int32_t dx, std::int32_t dy) override;
  bool GetCursorPos(POINT& point) override;
  bool SetCursorPos(std::int32_t x, std::int32_t y) override;
  bool SendKeys(std::string_view keys) override;  // rejects what the parser rejects
  void releaseAll() override;
  // With queueTyping set, typed strings stay pending until finishTyping, as
  // with a backend that types after SendKeys returns.
  void cancelTyping() override;
  bool typing() const override { return !pending.empty(); }
  void finishTyping() { pending.clear(); }

  // The calls so far, one word each, separated by single blanks.
  std::string transcript() const;
  void clear() { calls_.clear(); }

  // Where GetCursorPos says the pointer is; SetCursorPos moves it, and so do moves.
  POINT pointer{};
  // When set, every SendKeys fails (as if the display refused the keys).
  bool failKeys = false;
  bool queueTyping = false;
  std::vector<std::string> pending;  // typed strings not yet finished, oldest first

 private:
  std::vector<std::string> calls_;
};

}  // namespace vornic::platform
