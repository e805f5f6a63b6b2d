#include "platform/input/uinput/input_uinput.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/input/keystring.h"
#include "platform/input/uinput/typing_plan.h"

namespace vornic::platform {

namespace {

struct EvdevDeleter {
  void operator()(libevdev* description) const { libevdev_free(description); }
};
using EvdevPtr = std::unique_ptr<libevdev, EvdevDeleter>;

struct UinputDeviceDeleter {
  void operator()(libevdev_uinput* device) const { libevdev_uinput_destroy(device); }
};
using UinputDevicePtr = std::unique_ptr<libevdev_uinput, UinputDeviceDeleter>;

class UinputInjector final : public InputInjector {
 public:
  UinputInjector(UniqueFd fd, UinputDevicePtr device, std::unique_ptr<EvdevKeymap> keymap,
                 std::string keymapSource, UinputPacing pacing)
      : fd_(std::move(fd)),
        device_(std::move(device)),
        keymap_(std::move(keymap)),
        keymapSource_(std::move(keymapSource)),
        pacing_(pacing) {}

  ~UinputInjector() override { releaseHeld(); }

  UinputInjector(const UinputInjector&) = delete;
  UinputInjector& operator=(const UinputInjector&) = delete;

  bool move(std::int32_t dx, std::int32_t dy) override {
    if (dx == 0 && dy == 0) return true;
    if (dx != 0) emit(EV_REL, REL_X, dx);
    if (dy != 0) emit(EV_REL, REL_Y, dy);
    return finish(syn());
  }

  // High-resolution steps, with a whole click for readers of the plain wheel
  // each time the steps add up to one; the wheel counts up and right.
  bool scroll(std::int32_t dx, std::int32_t dy) override {
    if (dx == 0 && dy == 0) return true;
    const auto turn = [this](std::int32_t steps, std::uint16_t hiRes, std::uint16_t clicks, std::int32_t& part) {
      if (steps == 0) return;
      emit(EV_REL, hiRes, steps);
      part += steps;
      if (const std::int32_t whole = part / kScrollStepsPerClick; whole != 0) {
        emit(EV_REL, clicks, whole);
        part -= whole * kScrollStepsPerClick;
      }
    };
    turn(-dy, REL_WHEEL_HI_RES, REL_WHEEL, wheelPart_);
    turn(dx, REL_HWHEEL_HI_RES, REL_HWHEEL, hwheelPart_);
    return finish(syn());
  }
  int scrollStepsPerClick() const override { return kScrollStepsPerClick; }

  bool press(MouseButton button) override {
    const std::optional<std::uint16_t> code = buttonCode(button);
    return code && finish(pressCode(*code));
  }

  bool release(MouseButton button) override {
    const std::optional<std::uint16_t> code = buttonCode(button);
    return code && finish(releaseCode(*code));
  }

  // The device moves the pointer; where the pointer is, only the compositor knows.
  std::optional<PointerPosition> pointerPosition() override { return std::nullopt; }
  bool placePointer(std::int32_t, std::int32_t) override { return false; }
  bool canPlacePointer() const override { return false; }

  bool typeKeys(std::string_view keys) override {
    typingFailure_.reset();
    const auto actions = parseKeyString(keys);
    if (!actions) {
      typingFailure_ = InputFailure{InputFailure::Kind::KeyStringInvalid, keyStringFault(keys)};
      return false;
    }
    readLights();
    const TypingPlan plan = planTyping(*actions, *keymap_, locks_, pacing_);
    if (plan.missingCharacter) {
      typingFailure_ = InputFailure{InputFailure::Kind::NoKeyForCharacter, keymapSource_,
                                    *plan.missingCharacter};
      return false;
    }
    return send(plan.steps);
  }

  std::optional<InputFailure> typingFailure() const override { return typingFailure_; }

  void releaseAll() override { releaseHeld(); }

 private:
  bool send(const std::vector<TypingStep>& steps) {
    for (const TypingStep& step : steps) {
      if (step.kind == TypingStep::Kind::Pause) {
        if (pacing_.wait) {
          pacing_.wait(step.pause);
        } else {
          std::this_thread::sleep_for(step.pause);
        }
        continue;
      }
      const bool ok = step.kind == TypingStep::Kind::Press ? pressCode(step.code) : releaseCode(step.code);
      if (!finish(ok)) {
        typingFailure_ = InputFailure{InputFailure::Kind::DeviceStopped, writeError_};
        return false;
      }
    }
    return true;
  }

  bool emit(unsigned type, unsigned code, int value) {
    const int rc = libevdev_uinput_write_event(device_.get(), type, code, value);
    if (rc < 0) {
      writeError_ = std::strerror(-rc);
      return false;
    }
    return true;
  }

  bool syn() { return emit(EV_SYN, SYN_REPORT, 0); }

  // Every change is a report of its own, so that a reader that takes a report's keys
  // as one set still sees each press before its release.
  static std::optional<std::uint16_t> buttonCode(MouseButton button) {
    switch (button) {
      case MouseButton::Left: return BTN_LEFT;
      case MouseButton::Middle: return BTN_MIDDLE;
      case MouseButton::Right: return BTN_RIGHT;
    }
    return std::nullopt;  // a value outside the enumeration
  }

  bool pressCode(std::uint16_t code) {
    const bool ok = emit(EV_KEY, code, 1) && syn();
    held_.push_back(code);
    return ok;
  }

  bool releaseCode(std::uint16_t code) {
    const bool ok = emit(EV_KEY, code, 0) && syn();
    const auto it = std::find(held_.rbegin(), held_.rend(), code);
    if (it != held_.rend()) held_.erase(std::next(it).base());
    return ok;
  }

  // On a failed write, lets go of whatever may still be down.
  bool finish(bool ok) {
    if (!ok) releaseHeld();
    return ok;
  }

  // Last pressed, first released; a key pressed twice is released twice.
  void releaseHeld() {
    while (!held_.empty()) {
      const std::uint16_t code = held_.back();
      held_.pop_back();
      if (std::count(held_.begin(), held_.end(), code) > 0) continue;
      emit(EV_KEY, code, 0);
      syn();
    }
  }

  // The compositor lights the lock lights of every keyboard it drives, ours
  // included, and the kernel hands those changes to us on the device's file.
  void readLights() {
    pollfd ready{fd_.get(), POLLIN, 0};
    input_event events[16];
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t n = ::read(fd_.get(), events, sizeof events);
      if (n <= 0) return;
      for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(input_event); ++i) {
        if (events[i].type != EV_LED) continue;
        if (events[i].code == LED_CAPSL) locks_.capsLock = events[i].value != 0;
        if (events[i].code == LED_NUML) locks_.numLock = events[i].value != 0;
      }
    }
  }

  UniqueFd fd_;
  UinputDevicePtr device_;  // after fd_: the device goes before its file is closed
  std::unique_ptr<EvdevKeymap> keymap_;
  std::string keymapSource_;
  UinputPacing pacing_;
  std::vector<std::uint16_t> held_;  // keys and buttons, in the order pressed
  static constexpr std::int32_t kScrollStepsPerClick = 120;  // the kernel's high-resolution unit
  std::int32_t wheelPart_ = 0, hwheelPart_ = 0;  // steps short of a whole click
  LockState locks_;                  // off until the compositor lights them
  std::optional<InputFailure> typingFailure_;
  std::string writeError_;
};

}  // namespace

OrFailure<std::unique_ptr<InputInjector>, UinputAccess> makeUinputInjector(
    UniqueFd deviceFd, std::unique_ptr<EvdevKeymap> keymap, std::string keymapSource,
    UinputPacing pacing) {
  const EvdevPtr description(libevdev_new());
  if (!description) return UinputAccess{UinputAccess::State::OutOfMemory, {}};
  libevdev* d = description.get();
  libevdev_set_name(d, kVirtualDeviceName);
  libevdev_set_id_bustype(d, BUS_VIRTUAL);
  libevdev_enable_event_type(d, EV_REL);
  libevdev_enable_event_code(d, EV_REL, REL_X, nullptr);
  libevdev_enable_event_code(d, EV_REL, REL_Y, nullptr);
  for (unsigned wheel : {REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) {
    libevdev_enable_event_code(d, EV_REL, wheel, nullptr);
  }
  libevdev_enable_event_type(d, EV_KEY);
  for (unsigned button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) {
    libevdev_enable_event_code(d, EV_KEY, button, nullptr);
  }
  for (unsigned key = EvdevKeymap::kFirstKey; key <= EvdevKeymap::kLastKey; ++key) {
    libevdev_enable_event_code(d, EV_KEY, key, nullptr);
  }
  // Lights, so that the compositor tells us its lock state.
  libevdev_enable_event_type(d, EV_LED);
  for (unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
    libevdev_enable_event_code(d, EV_LED, led, nullptr);
  }

  libevdev_uinput* created = nullptr;
  const int rc = libevdev_uinput_create_from_device(d, deviceFd.get(), &created);
  if (rc < 0) return UinputAccess{UinputAccess::State::CreateRefused, std::strerror(-rc)};
  std::unique_ptr<InputInjector> injector = std::make_unique<UinputInjector>(
      std::move(deviceFd), UinputDevicePtr(created), std::move(keymap), std::move(keymapSource), pacing);
  return injector;
}

}  // namespace vornic::platform
