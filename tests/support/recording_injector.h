#pragma once
// A test injector that records every call as readable text, e.g.
//   "move(0,4) key({DOWN}) leftdown leftup getpos setpos(1,5)"
#include <functional>
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace vornic::platform {

class RecordingInjector final : public InputInjector {
 public:
  bool move(std::int32_t dx, std::int32_t dy) override;
  bool press(MouseButton button) override;
  bool release(MouseButton button) override;
  bool scroll(std::int32_t dx, std::int32_t dy) override;  // "scroll(dx,dy)"
  int scrollStepsPerClick() const override { return stepsPerClick; }
  std::optional<PointerPosition> pointerPosition() override;
  bool placePointer(std::int32_t x, std::int32_t y) override;
  bool typeKeys(std::string_view keys) override;  // rejects what the parser rejects
  void releaseAll() override;
  // With queueTyping set, typed strings stay pending until finishTyping, as
  // with a backend that types after typeKeys returns.
  void cancelTyping() override;
  bool typing() const override { return !pending.empty(); }
  void finishTyping() { pending.clear(); }
  InputFacts sessionNotice() const override { return notice; }
  void onLateTypingFailure(std::function<void(const InputFailure&)> tell) override { tellLate = std::move(tell); }
  // Whom a string that fails after typeKeys returned is told to, as the window set it.
  std::function<void(const InputFailure&)> tellLate;

  // The calls so far, one word each, separated by single blanks.
  std::string transcript() const;
  void clear() { calls_.clear(); }

  // Where pointerPosition says the pointer is; placePointer moves it, and so do moves.
  PointerPosition pointer{};
  // When set, pointerPosition finds nothing (as where the position cannot be read).
  bool failPointerRead = false;
  // When set, every typeKeys fails (as if the display refused the keys).
  bool failKeys = false;
  bool queueTyping = false;
  int stepsPerClick = 1;  // what scrollStepsPerClick says
  std::vector<std::string> pending;  // typed strings not yet finished, oldest first
  // What sessionNotice reports, as a backend that reaches only some windows does.
  InputFacts notice;

 private:
  std::vector<std::string> calls_;
};

}  // namespace vornic::platform
