#include "platform/input/uinput/input_uinput.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/input/keystring.h"

namespace vornic::platform {

namespace {

std::uint16_t keyForNamedKey(NamedKey key) {
  switch (key) {
    case NamedKey::Backspace: return KEY_BACKSPACE;
    case NamedKey::Break: return KEY_PAUSE;  // with Ctrl, as a keyboard's Break is
    case NamedKey::CapsLock: return KEY_CAPSLOCK;
    case NamedKey::Delete: return KEY_DELETE;
    case NamedKey::Down: return KEY_DOWN;
    case NamedKey::End: return KEY_END;
    case NamedKey::Enter: return KEY_ENTER;
    case NamedKey::Escape: return KEY_ESC;
    case NamedKey::Help: return KEY_HELP;
    case NamedKey::Home: return KEY_HOME;
    case NamedKey::Insert: return KEY_INSERT;
    case NamedKey::Left: return KEY_LEFT;
    case NamedKey::NumLock: return KEY_NUMLOCK;
    case NamedKey::PageDown: return KEY_PAGEDOWN;
    case NamedKey::PageUp: return KEY_PAGEUP;
    case NamedKey::PrintScreen: return KEY_SYSRQ;
    case NamedKey::Right: return KEY_RIGHT;
    case NamedKey::ScrollLock: return KEY_SCROLLLOCK;
    case NamedKey::Tab: return KEY_TAB;
    case NamedKey::Up: return KEY_UP;
    case NamedKey::F1: return KEY_F1;
    case NamedKey::F2: return KEY_F2;
    case NamedKey::F3: return KEY_F3;
    case NamedKey::F4: return KEY_F4;
    case NamedKey::F5: return KEY_F5;
    case NamedKey::F6: return KEY_F6;
    case NamedKey::F7: return KEY_F7;
    case NamedKey::F8: return KEY_F8;
    case NamedKey::F9: return KEY_F9;
    case NamedKey::F10: return KEY_F10;
    case NamedKey::F11: return KEY_F11;
    case NamedKey::F12: return KEY_F12;
    case NamedKey::F13: return KEY_F13;
    case NamedKey::F14: return KEY_F14;
    case NamedKey::F15: return KEY_F15;
    case NamedKey::F16: return KEY_F16;
    case NamedKey::Add: return KEY_KPPLUS;
    case NamedKey::Subtract: return KEY_KPMINUS;
    case NamedKey::Multiply: return KEY_KPASTERISK;
    case NamedKey::Divide: return KEY_KPSLASH;
    case NamedKey::None: break;
  }
  return 0;
}

std::uint16_t keyForModifier(Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return KEY_LEFTSHIFT;
    case Modifier::Control: return KEY_LEFTCTRL;
    case Modifier::Alt: return KEY_LEFTALT;
  }
  return KEY_LEFTSHIFT;
}

std::string describeCharacter(char32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  std::string utf8;
  if (cp < 0x80) {
    utf8 += static_cast<char>(cp);
  } else if (cp < 0x800) {
    utf8 += static_cast<char>(0xC0 | (cp >> 6));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (cp >> 12));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (cp >> 18));
    utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return "\"" + utf8 + "\" (" + code + ")";
}

// One key press or release of a planned key string.
struct KeyChange {
  std::uint16_t code = 0;
  bool down = false;
};

class UinputInjector final : public InputInjector {
 public:
  UinputInjector(int fd, libevdev_uinput* device, std::unique_ptr<EvdevKeymap> keymap,
                 std::string keymapSource, UinputPacing pacing)
      : fd_(fd),
        device_(device),
        keymap_(std::move(keymap)),
        keymapSource_(std::move(keymapSource)),
        pacing_(pacing) {}

  ~UinputInjector() override {
    releaseHeld();
    libevdev_uinput_destroy(device_);
    ::close(fd_);
  }

  UinputInjector(const UinputInjector&) = delete;
  UinputInjector& operator=(const UinputInjector&) = delete;

  bool mouse_event(std::uint32_t flags, std::int32_t dx, std::int32_t dy) override {
    switch (flags) {
      case MOUSEEVENTF_MOVE:
        if (dx == 0 && dy == 0) return true;
        if (dx != 0) emit(EV_REL, REL_X, dx);
        if (dy != 0) emit(EV_REL, REL_Y, dy);
        return finish(syn());
      case MOUSEEVENTF_LEFTDOWN: return finish(press(BTN_LEFT));
      case MOUSEEVENTF_LEFTUP: return finish(release(BTN_LEFT));
      case MOUSEEVENTF_MIDDLEDOWN: return finish(press(BTN_MIDDLE));
      case MOUSEEVENTF_MIDDLEUP: return finish(release(BTN_MIDDLE));
      case MOUSEEVENTF_RIGHTDOWN: return finish(press(BTN_RIGHT));
      case MOUSEEVENTF_RIGHTUP: return finish(release(BTN_RIGHT));
      default: return false;  // none, or more than one flag
    }
  }

  // The device moves the pointer; where the pointer is, only the compositor knows.
  bool GetCursorPos(POINT&) override { return false; }
  bool SetCursorPos(std::int32_t, std::int32_t) override { return false; }
  bool canPlacePointer() const override { return false; }

  bool SendKeys(std::string_view keys) override {
    keysFailure_.clear();
    const auto actions = parseKeyString(keys);
    if (!actions) {
      keysFailure_ = keyStringFault(keys);
      return false;
    }
    readLights();
    // Under Caps Lock, Shift and the lock would both change letters, and "+a" could
    // not arrive as written: the lock is put off around the string and on again
    // after it. A string that works the lock itself is typed under the lock as it is.
    bool typesCharacters = false;
    bool worksCapsLock = false;
    for (const KeyAction& action : *actions) {
      if (action.type != KeyAction::Type::Tap) continue;
      typesCharacters = typesCharacters || action.key == NamedKey::None;
      worksCapsLock = worksCapsLock || action.key == NamedKey::CapsLock;
    }
    const bool liftCapsLock = locks_.capsLock && typesCharacters && !worksCapsLock;
    LockState typingLocks = locks_;
    if (liftCapsLock) typingLocks.capsLock = false;

    // Planned whole before the first press, so that a string the layout cannot
    // type sends nothing at all.
    std::vector<KeyChange> plan;
    plan.reserve(actions->size() * 4 + 4);
    if (liftCapsLock) {
      plan.push_back({KEY_CAPSLOCK, true});
      plan.push_back({KEY_CAPSLOCK, false});
    }
    int shiftHeld = 0;
    for (const KeyAction& action : *actions) {
      switch (action.type) {
        case KeyAction::Type::ModifierDown:
          plan.push_back({keyForModifier(action.modifier), true});
          if (action.modifier == Modifier::Shift) ++shiftHeld;
          break;
        case KeyAction::Type::ModifierUp:
          plan.push_back({keyForModifier(action.modifier), false});
          if (action.modifier == Modifier::Shift) --shiftHeld;
          break;
        case KeyAction::Type::Tap:
          if (action.key != NamedKey::None) {
            const std::uint16_t code = keyForNamedKey(action.key);
            const bool withControl = action.key == NamedKey::Break;
            if (withControl) plan.push_back({KEY_LEFTCTRL, true});
            plan.push_back({code, true});
            plan.push_back({code, false});
            if (withControl) plan.push_back({KEY_LEFTCTRL, false});
            break;
          }
          const auto strokes = keymap_->strokesFor(action.character, typingLocks);
          if (strokes.empty()) {
            keysFailure_ = "the keyboard layout in use, from " + keymapSource_ +
                           ", has no key for " + describeCharacter(action.character);
            return false;
          }
          for (const KeyStroke& stroke : strokes) {
            const bool addShift = stroke.shift && shiftHeld == 0;
            if (addShift) plan.push_back({KEY_LEFTSHIFT, true});
            if (stroke.level3) plan.push_back({keymap_->level3Key(), true});
            plan.push_back({stroke.code, true});
            plan.push_back({stroke.code, false});
            if (stroke.level3) plan.push_back({keymap_->level3Key(), false});
            if (addShift) plan.push_back({KEY_LEFTSHIFT, false});
          }
          break;
      }
    }
    if (liftCapsLock) {
      plan.push_back({KEY_CAPSLOCK, true});
      plan.push_back({KEY_CAPSLOCK, false});
    }

    int sinceBurst = 0;
    for (const KeyChange& change : plan) {
      const bool ok = change.down ? press(change.code) : release(change.code);
      if (!finish(ok)) {
        keysFailure_ = "the virtual input device stopped taking events: " + writeError_;
        return false;
      }
      sinceBurst += 2;
      if (sinceBurst >= pacing_.eventsPerBurst && pacing_.pause.count() > 0) {
        if (pacing_.wait) {
          pacing_.wait(pacing_.pause);
        } else {
          std::this_thread::sleep_for(pacing_.pause);
        }
        sinceBurst = 0;
      }
    }
    return true;
  }

  std::string keysFailure() const override { return keysFailure_; }

  void releaseAll() override { releaseHeld(); }

 private:
  bool emit(unsigned type, unsigned code, int value) {
    const int rc = libevdev_uinput_write_event(device_, type, code, value);
    if (rc < 0) {
      writeError_ = std::strerror(-rc);
      return false;
    }
    return true;
  }

  bool syn() { return emit(EV_SYN, SYN_REPORT, 0); }

  // Every change is a report of its own, so that a reader that takes a report's keys
  // as one set still sees each press before its release.
  bool press(std::uint16_t code) {
    const bool ok = emit(EV_KEY, code, 1) && syn();
    held_.push_back(code);
    return ok;
  }

  bool release(std::uint16_t code) {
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
    pollfd ready{fd_, POLLIN, 0};
    input_event events[16];
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t n = ::read(fd_, events, sizeof events);
      if (n <= 0) return;
      for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(input_event); ++i) {
        if (events[i].type != EV_LED) continue;
        if (events[i].code == LED_CAPSL) locks_.capsLock = events[i].value != 0;
        if (events[i].code == LED_NUML) locks_.numLock = events[i].value != 0;
      }
    }
  }

  int fd_;
  libevdev_uinput* device_;
  std::unique_ptr<EvdevKeymap> keymap_;
  std::string keymapSource_;
  UinputPacing pacing_;
  std::vector<std::uint16_t> held_;  // keys and buttons, in the order pressed
  LockState locks_;                  // off until the compositor lights them
  std::string keysFailure_;
  std::string writeError_;
};

}  // namespace

std::unique_ptr<InputInjector> makeUinputInjector(int deviceFd, std::unique_ptr<EvdevKeymap> keymap,
                                                  std::string keymapSource, std::string& whyNot,
                                                  UinputPacing pacing) {
  libevdev* description = libevdev_new();
  if (!description) {
    ::close(deviceFd);
    whyNot = "out of memory";
    return nullptr;
  }
  libevdev_set_name(description, kVirtualDeviceName);
  libevdev_set_id_bustype(description, BUS_VIRTUAL);
  libevdev_enable_event_type(description, EV_REL);
  libevdev_enable_event_code(description, EV_REL, REL_X, nullptr);
  libevdev_enable_event_code(description, EV_REL, REL_Y, nullptr);
  libevdev_enable_event_type(description, EV_KEY);
  for (unsigned button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) {
    libevdev_enable_event_code(description, EV_KEY, button, nullptr);
  }
  for (unsigned key = EvdevKeymap::kFirstKey; key <= EvdevKeymap::kLastKey; ++key) {
    libevdev_enable_event_code(description, EV_KEY, key, nullptr);
  }
  // Lights, so that the compositor tells us its lock state.
  libevdev_enable_event_type(description, EV_LED);
  for (unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
    libevdev_enable_event_code(description, EV_LED, led, nullptr);
  }

  libevdev_uinput* device = nullptr;
  const int rc = libevdev_uinput_create_from_device(description, deviceFd, &device);
  libevdev_free(description);
  if (rc < 0) {
    ::close(deviceFd);
    whyNot = std::string("the kernel refused to create the virtual input device (") +
             std::strerror(-rc) + ")";
    return nullptr;
  }
  whyNot.clear();
  return std::make_unique<UinputInjector>(deviceFd, device, std::move(keymap),
                                          std::move(keymapSource), pacing);
}

}  // namespace vornic::platform
