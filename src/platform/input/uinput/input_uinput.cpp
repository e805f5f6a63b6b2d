#include "platform/input/uinput/input_uinput.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/input/keystring.h"
#include "platform/input/uinput/typing_plan.h"

namespace vornic::platform {

namespace {

using namespace std::chrono_literals;

// How long one slice of typing may hold the window's thread, and how many steps
// go between two looks at the clock.
constexpr std::chrono::microseconds kSliceLength = 2ms;
constexpr int kStepsPerLook = 16;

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
        pacing_(std::move(pacing)) {
    slices_.setSingleShot(true);
    QObject::connect(&slices_, &QTimer::timeout, &slices_, [this] { sendSlices(); });
  }

  ~UinputInjector() override {
    cancelTyping();
    releaseHeld();
  }

  UinputInjector(const UinputInjector&) = delete;
  UinputInjector& operator=(const UinputInjector&) = delete;

  bool move(std::int32_t dx, std::int32_t dy) override {
    if (dx == 0 && dy == 0) return true;
    if (dx != 0) writeEvent(EV_REL, REL_X, dx);
    if (dy != 0) writeEvent(EV_REL, REL_Y, dy);
    return finish(syn());
  }

  // High-resolution steps, with a whole click for readers of the plain wheel
  // each time the steps add up to one; the wheel counts up and right.
  bool scroll(std::int32_t dx, std::int32_t dy) override {
    if (dx == 0 && dy == 0) return true;
    const auto turn = [this](std::int32_t steps, std::uint16_t hiRes, std::uint16_t clicks, std::int32_t& part) {
      if (steps == 0) return;
      writeEvent(EV_REL, hiRes, steps);
      part += steps;
      if (const std::int32_t whole = part / kScrollStepsPerClick; whole != 0) {
        writeEvent(EV_REL, clicks, whole);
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
    // A value without a code returns false before anything is written, and leaves held keys alone.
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

  // Plans the whole string, so that one the layout cannot type sends nothing,
  // then queues it. The keys go out in short slices from the event loop and the
  // pauses are the loop's timers: a long string never holds up the window.
  bool typeKeys(std::string_view keys) override {
    typingFailure_.reset();
    const auto actions = parseKeyString(keys);
    if (!actions) {
      typingFailure_ = InputFailure{InputFailure::Kind::KeyStringInvalid, keyStringFault(keys)};
      return false;
    }
    readLights();
    TypingPlan plan = planTyping(*actions, *keymap_, locks_, pacing_);
    if (plan.missingCharacter) {
      typingFailure_ = InputFailure{InputFailure::Kind::NoKeyForCharacter, keymapSource_,
                                    *plan.missingCharacter};
      return false;
    }
    if (plan.steps.empty()) return true;
    queue_.push_back(Typing{std::move(plan.steps), 0});
    if (queue_.size() == 1) {
      // The first slice at once: a short string is typed before this returns,
      // and the caller hears of its failure.
      sendSlices(true);
      return !typingFailure_;
    }
    return true;
  }

  std::optional<InputFailure> typingFailure() const override { return typingFailure_; }

  // Lets go of the keys the string in progress holds and gives the lock keys it
  // tapped as many taps again as make their state what it was.
  void cancelTyping() override {
    slices_.stop();
    if (queue_.empty()) return;
    const Typing& typing = queue_.front();
    std::map<std::uint16_t, int> heldByString;
    std::map<std::uint16_t, int> lockTaps;
    for (std::size_t i = 0; i < typing.next; ++i) {
      const TypingStep& step = typing.steps[i];
      if (step.kind == TypingStep::Kind::Press) {
        ++heldByString[step.code];
        if (step.code == KEY_CAPSLOCK || step.code == KEY_NUMLOCK) ++lockTaps[step.code];
      } else if (step.kind == TypingStep::Kind::Release) {
        --heldByString[step.code];
      }
    }
    queue_.clear();
    for (const auto& [code, count] : heldByString) {
      for (int i = 0; i < count; ++i) releaseCode(code);
    }
    for (const auto& [code, taps] : lockTaps) {
      if (taps % 2 == 0) continue;
      pressCode(code);
      releaseCode(code);
    }
  }

  bool typing() const override { return !queue_.empty(); }

  void releaseAll() override {
    cancelTyping();
    releaseHeld();
  }

 private:
  using Clock = std::chrono::steady_clock;

  // One key string, planned, and how far it has gone.
  struct Typing {
    std::vector<TypingStep> steps;
    std::size_t next = 0;
  };

  // Sends the queue's next slice and books the one after it: at once when the
  // slice ran out of time, after the pause when the string waits.
  void sendSlices(bool callerHearsOfFailure = false) {
    const auto until = Clock::now() + kSliceLength;
    int sinceLook = 0;
    while (!queue_.empty()) {
      Typing& typing = queue_.front();
      if (typing.next == typing.steps.size()) {
        queue_.pop_front();
        continue;
      }
      const TypingStep& step = typing.steps[typing.next];
      if (step.kind == TypingStep::Kind::Pause) {
        ++typing.next;
        if (pacing_.wait) {
          pacing_.wait(step.pause);
          continue;
        }
        slices_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step.pause).count()));
        return;
      }
      if (++sinceLook == kStepsPerLook) {
        sinceLook = 0;
        if (Clock::now() >= until) {
          slices_.start(0);
          return;
        }
      }
      ++typing.next;
      const bool ok = step.kind == TypingStep::Kind::Press ? pressCode(step.code) : releaseCode(step.code);
      if (!ok) {
        // Every later string of the queue would meet the same device.
        queue_.clear();
        releaseHeld();
        typingFailure_ = InputFailure{InputFailure::Kind::DeviceStopped, writeError_};
        if (!callerHearsOfFailure) tellFailure();
        return;
      }
    }
  }

  // A string that fails once the caller has gone on is named where a user who
  // started the program from a terminal sees it: each reason once.
  void tellFailure() {
    if (!toldFailures_.insert(writeError_).second) return;
    std::fprintf(stderr, "vornic: typing stopped: the virtual input device stopped taking events: %s\n",
                 writeError_.c_str());
  }

  bool writeEvent(unsigned type, unsigned code, int value) {
    const int rc = libevdev_uinput_write_event(device_.get(), type, code, value);
    if (rc < 0) {
      writeError_ = std::strerror(-rc);
      return false;
    }
    return true;
  }

  bool syn() { return writeEvent(EV_SYN, SYN_REPORT, 0); }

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
    const bool ok = writeEvent(EV_KEY, code, 1) && syn();
    held_.push_back(code);
    return ok;
  }

  // A release the device refused leaves the key held, to be let go again.
  bool releaseCode(std::uint16_t code) {
    const bool ok = writeEvent(EV_KEY, code, 0) && syn();
    if (!ok) return false;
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
      writeEvent(EV_KEY, code, 0);
      syn();
    }
  }

  // The compositor lights the lock lights of every keyboard it drives, ours
  // included, and the kernel hands those changes to us on the device's file.
  void readLights() {
    pollfd ready{fd_.get(), POLLIN, 0};
    input_event events[16];
    // The zero timeout means typing never waits for lights; the loop takes what is queued, up to
    // 16 events per read.
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t n = ::read(fd_.get(), events, sizeof events);
      // On an error or end of file the lock state known so far is kept.
      if (n <= 0) return;
      for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(input_event); ++i) {
        if (events[i].type != EV_LED) continue;
        // Events arrive in order, so the last change of a light wins.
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
  std::deque<Typing> queue_;        // strings asked for, the first one being typed
  QTimer slices_;                   // the next slice of typing
  std::set<std::string> toldFailures_;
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
