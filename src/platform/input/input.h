#pragma once
// Synthetic mouse and keyboard input, as the rest of the program asks for it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vornic::platform {

inline constexpr std::uint32_t MOUSEEVENTF_MOVE = 1;
inline constexpr std::uint32_t MOUSEEVENTF_LEFTDOWN = 2;
inline constexpr std::uint32_t MOUSEEVENTF_LEFTUP = 4;
inline constexpr std::uint32_t MOUSEEVENTF_RIGHTDOWN = 8;
inline constexpr std::uint32_t MOUSEEVENTF_RIGHTUP = 16;
inline constexpr std::uint32_t MOUSEEVENTF_MIDDLEDOWN = 32;
inline constexpr std::uint32_t MOUSEEVENTF_MIDDLEUP = 64;

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  // One flag per call. MOVE is relative, one unit one pixel, +dy downwards.
  virtual bool mouse_event(std::uint32_t flags, std::int32_t dx, std::int32_t dy) = 0;
  virtual bool GetCursorPos(POINT& point) = 0;
  virtual bool SetCursorPos(std::int32_t x, std::int32_t y) = 0;
  // Types a key string (UTF-8) into the focused window without waiting. A string
  // that does not parse is rejected whole before any key is sent.
  virtual bool SendKeys(std::string_view keys) = 0;
  // Lets go of every button and key this injector holds down, and of the keys
  // still to be typed.
  virtual void releaseAll() = 0;
  // Where typing goes on after SendKeys returns: drops the keys still to be
  // typed and lets go of those the string holds, its locks and group as before.
  virtual void cancelTyping() {}
  // True while keys asked for are still being typed.
  virtual bool typing() const { return false; }
  // False where this injector cannot reach the desktop; reason says why, for the user.
  virtual bool available() const { return true; }
  virtual std::string unavailableReason() const { return {}; }
  // False where GetCursorPos and SetCursorPos cannot work (a virtual input device
  // moves the pointer but cannot learn or set where it is).
  virtual bool canPlacePointer() const { return available(); }
  // Something the user should know once about how input reaches the desktop here
  // (for example that only some windows receive it); empty when all is well.
  virtual std::string sessionNotice() const { return {}; }
  // Why the last SendKeys failed, for the user; empty after one that succeeded.
  virtual std::string keysFailure() const { return {}; }
};

// Used where nothing can be injected on this display; every call fails.
class NullInjector final : public InputInjector {
 public:
  explicit NullInjector(std::string reason) : reason_(std::move(reason)) {}
  bool mouse_event(std::uint32_t, std::int32_t, std::int32_t) override { return false; }
  bool GetCursorPos(POINT&) override { return false; }
  bool SetCursorPos(std::int32_t, std::int32_t) override { return false; }
  bool SendKeys(std::string_view) override { return false; }
  void releaseAll() override {}
  bool available() const override { return false; }
  std::string unavailableReason() const override { return reason_; }

 private:
  std::string reason_;
};

// The injector for the display the program runs on. guiPlatform is the name of the
// windowing platform in use ("xcb", "wayland", "offscreen", ...).
std::unique_ptr<InputInjector> makeInputInjector(std::string_view guiPlatform);

}  // namespace vornic::platform
