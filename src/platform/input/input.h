#pragma once
// Synthetic mouse and keyboard input, as the rest of the program asks for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input/input_failure.h"

namespace vornic::platform {

enum class MouseButton { Left, Middle, Right };

// Where the pointer is, in pixels from the top left corner of the screen.
struct PointerPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PointerPosition&, const PointerPosition&) = default;
};

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  // Moves the pointer by (dx, dy) from where it is: one unit one device pixel,
  // +dy downwards. A move of nothing sends nothing and succeeds.
  virtual bool move(std::int32_t dx, std::int32_t dy) = 0;
  // False for a button this injector does not know.
  virtual bool press(MouseButton button) = 0;
  virtual bool release(MouseButton button) = 0;
  // Turns the wheel by (dx, dy) steps, each 1 / scrollStepsPerClick() of a wheel
  // click: +dy down, +dx right. False where this injector cannot scroll.
  virtual bool scroll(std::int32_t /*dx*/, std::int32_t /*dy*/) { return false; }
  // 1 where only whole clicks reach the desktop; more where finer steps do.
  virtual int scrollStepsPerClick() const { return 1; }
  // Empty where the position cannot be read.
  virtual std::optional<PointerPosition> pointerPosition() = 0;
  virtual bool placePointer(std::int32_t x, std::int32_t y) = 0;
  // Types a key string (UTF-8) into the focused window without waiting. A string
  // that does not parse is rejected whole before any key is sent.
  virtual bool typeKeys(std::string_view keys) = 0;
  // Lets go of every button and key this injector holds down, and of the keys
  // still to be typed.
  virtual void releaseAll() = 0;
  // Where typing goes on after typeKeys returns: drops the keys still to be
  // typed and lets go of those the string holds, its locks and group as before.
  virtual void cancelTyping() {}
  // True while keys asked for are still being typed.
  virtual bool typing() const { return false; }
  // False where this injector cannot reach the desktop; whyUnavailable says why.
  virtual bool available() const { return true; }
  virtual InputFacts whyUnavailable() const { return {}; }
  // False where pointerPosition and placePointer cannot work (a virtual input
  // device moves the pointer but cannot learn or set where it is).
  virtual bool canPlacePointer() const { return available(); }
  // Something the user should know once about how input reaches the desktop here
  // (for example that only some windows receive it); empty when all is well.
  virtual InputFacts sessionNotice() const { return {}; }
  // Why the last typeKeys failed; nothing after one that succeeded.
  virtual std::optional<InputFailure> typingFailure() const { return std::nullopt; }
  // Where typing goes on after typeKeys returns: a string that fails later is
  // told to `tell`, each cause once.
  virtual void onLateTypingFailure(std::function<void(const InputFailure&)> tell) { (void)tell; }
};

// Used where nothing can be injected on this display; every call fails.
class NullInjector final : public InputInjector {
 public:
  explicit NullInjector(InputFacts why) : why_(std::move(why)) {}
  explicit NullInjector(InputFailure why) : why_{std::move(why)} {}
  bool move(std::int32_t, std::int32_t) override { return false; }
  bool press(MouseButton) override { return false; }
  bool release(MouseButton) override { return false; }
  std::optional<PointerPosition> pointerPosition() override { return std::nullopt; }
  bool placePointer(std::int32_t, std::int32_t) override { return false; }
  bool typeKeys(std::string_view) override { return false; }
  void releaseAll() override {}
  bool available() const override { return false; }
  InputFacts whyUnavailable() const override { return why_; }

 private:
  InputFacts why_;
};

// The injector for the display the program runs on. guiPlatform is the name of the
// windowing platform in use ("xcb", "wayland", "offscreen", ...).
std::unique_ptr<InputInjector> makeInputInjector(std::string_view guiPlatform);

}  // namespace vornic::platform
