#include "platform/input_xtest.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/keystring.h"

// X11 headers last: they define macros (None, Bool, True, ...) that clash with names
// in ours. NamedKey::None is therefore written NamedKey{} below.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vornic::platform {

namespace {

// After a spare keycode is given a new keysym, clients must see the new mapping
// before the key press reaches them; without this pause the X server delivers the
// press under the old (empty) mapping and the character is lost.
constexpr std::chrono::milliseconds kRemapSettle{10};

// The protocol carries pointer coordinates as 16-bit values; clamp rather than let
// a large value wrap around to the other side of the screen.
int clampToInt16(std::int32_t v) {
  return std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max());
}

// Catches X errors on one display for the length of one operation, so that a
// failed request makes the operation return false instead of the default handler
// ending the process. Errors on other displays go to whoever handled them before.
// The program drives this injector from one thread, so one active trap suffices.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    previous_ = XSetErrorHandler(&ErrorTrap::handle);
    if (previous_ == &ErrorTrap::handle) previous_ = nullptr;
    outer_ = active_;
    active_ = this;
  }
  ~ErrorTrap() {
    // A second round trip right after sync() would find nothing new: a pointer
    // move held at 1 kHz paid for two.
    if (NextRequest(display_) != syncedBefore_) XSync(display_, False);
    XSetErrorHandler(previous_);
    active_ = outer_;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request so far; true if none failed.
  bool sync() {
    XSync(display_, False);
    syncedBefore_ = NextRequest(display_);
    return errorCode_ == 0;
  }

 private:
  static int handle(Display* display, XErrorEvent* event) {
    ErrorTrap* trap = active_;
    if (trap && display == trap->display_) {
      if (trap->errorCode_ == 0) trap->errorCode_ = event->error_code;
      return 0;
    }
    for (; trap; trap = trap->outer_) {
      if (trap->previous_) return trap->previous_(display, event);
    }
    return 0;
  }

  static inline ErrorTrap* active_ = nullptr;
  Display* display_;
  unsigned long syncedBefore_ = 0;  // the request after the last sync()
  XErrorHandler previous_ = nullptr;
  ErrorTrap* outer_ = nullptr;
  unsigned char errorCode_ = 0;
};

KeySym keysymForNamedKey(NamedKey key) {
  switch (key) {
    case NamedKey::Backspace: return XK_BackSpace;
    case NamedKey::Break: return XK_Break;
    case NamedKey::CapsLock: return XK_Caps_Lock;
    case NamedKey::Delete: return XK_Delete;
    case NamedKey::Down: return XK_Down;
    case NamedKey::End: return XK_End;
    case NamedKey::Enter: return XK_Return;
    case NamedKey::Escape: return XK_Escape;
    case NamedKey::Help: return XK_Help;
    case NamedKey::Home: return XK_Home;
    case NamedKey::Insert: return XK_Insert;
    case NamedKey::Left: return XK_Left;
    case NamedKey::NumLock: return XK_Num_Lock;
    case NamedKey::PageDown: return XK_Next;
    case NamedKey::PageUp: return XK_Prior;
    case NamedKey::PrintScreen: return XK_Print;
    case NamedKey::Right: return XK_Right;
    case NamedKey::ScrollLock: return XK_Scroll_Lock;
    case NamedKey::Tab: return XK_Tab;
    case NamedKey::Up: return XK_Up;
    case NamedKey::Add: return XK_KP_Add;
    case NamedKey::Subtract: return XK_KP_Subtract;
    case NamedKey::Multiply: return XK_KP_Multiply;
    case NamedKey::Divide: return XK_KP_Divide;
    default: break;
  }
  const int f = static_cast<int>(key) - static_cast<int>(NamedKey::F1);
  if (f >= 0 && f < 16) return static_cast<KeySym>(XK_F1 + f);  // XK_F1..XK_F16 are consecutive
  return NoSymbol;
}

KeySym keysymForCharacter(char32_t cp) {
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;  // Latin-1
  return 0x01000000 | cp;  // the Unicode keysym range
}

KeySym keysymFor(const KeyAction& action) {
  if (action.key == NamedKey{}) return keysymForCharacter(action.character);
  return keysymForNamedKey(action.key);
}

// The server's core keyboard mapping, fetched fresh for each key string so that a
// layout change made by the user since the last one is seen.
class Keymap {
 public:
  bool load(Display* display) {
    XDisplayKeycodes(display, &minKeycode_, &maxKeycode_);
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode_),
                                       maxKeycode_ - minKeycode_ + 1, &perKeycode);
    if (!syms || perKeycode <= 0) {
      if (syms) XFree(syms);
      return false;
    }
    perKeycode_ = perKeycode;
    syms_.assign(syms, syms + static_cast<std::ptrdiff_t>(perKeycode) * (maxKeycode_ - minKeycode_ + 1));
    XFree(syms);
    return true;
  }

  // The keysym at column 0 (plain) or 1 (Shift) of group 1, with the core rule that
  // a lone lower-case letter stands for its upper case on the Shift column.
  KeySym at(int keycode, int column) const {
    if (keycode < minKeycode_ || keycode > maxKeycode_ || column >= perKeycode_) return NoSymbol;
    const auto base = static_cast<std::size_t>((keycode - minKeycode_) * perKeycode_);
    KeySym sym = syms_[base + static_cast<std::size_t>(column)];
    if (column == 1 && sym == NoSymbol) {
      KeySym lower = NoSymbol;
      KeySym upper = NoSymbol;
      XConvertCase(syms_[base], &lower, &upper);
      if (lower != upper) sym = upper;
    }
    return sym;
  }

  bool isEmpty(int keycode) const {
    const auto base = static_cast<std::size_t>((keycode - minKeycode_) * perKeycode_);
    for (int i = 0; i < perKeycode_; ++i) {
      if (syms_[base + static_cast<std::size_t>(i)] != NoSymbol) return false;
    }
    return true;
  }

  int minKeycode() const { return minKeycode_; }
  int maxKeycode() const { return maxKeycode_; }

 private:
  int minKeycode_ = 0;
  int maxKeycode_ = -1;
  int perKeycode_ = 0;
  std::vector<KeySym> syms_;
};

struct Placement {
  KeyCode keycode = 0;
  bool shifted = false;
};

class XTestInjector final : public InputInjector {
 public:
  explicit XTestInjector(Display* display) : display_(display) {}

  ~XTestInjector() override {
    {
      ErrorTrap trap(display_);
      releaseHeld();
      restoreSpares();
      trap.sync();
    }
    XCloseDisplay(display_);
  }

  XTestInjector(const XTestInjector&) = delete;
  XTestInjector& operator=(const XTestInjector&) = delete;

  bool mouse_event(std::uint32_t flags, std::int32_t dx, std::int32_t dy) override {
    ErrorTrap trap(display_);
    switch (flags) {
      case MOUSEEVENTF_MOVE:
        if (dx == 0 && dy == 0) return true;
        XTestFakeRelativeMotionEvent(display_, clampToInt16(dx), clampToInt16(dy), CurrentTime);
        break;
      case MOUSEEVENTF_LEFTDOWN: pressButton(Button1); break;
      case MOUSEEVENTF_LEFTUP: releaseButton(Button1); break;
      case MOUSEEVENTF_MIDDLEDOWN: pressButton(Button2); break;
      case MOUSEEVENTF_MIDDLEUP: releaseButton(Button2); break;
      case MOUSEEVENTF_RIGHTDOWN: pressButton(Button3); break;
      case MOUSEEVENTF_RIGHTUP: releaseButton(Button3); break;
      default: return false;  // none, or more than one flag
    }
    return finish(trap);
  }

  bool GetCursorPos(POINT& point) override {
    ErrorTrap trap(display_);
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    const Bool sameScreen = XQueryPointer(display_, DefaultRootWindow(display_), &root, &child,
                                          &rootX, &rootY, &winX, &winY, &mask);
    if (!trap.sync() || !sameScreen) return false;
    point = {rootX, rootY};
    return true;
  }

  bool SetCursorPos(std::int32_t x, std::int32_t y) override {
    ErrorTrap trap(display_);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), clampToInt16(x), clampToInt16(y),
                         CurrentTime);
    return finish(trap);
  }

  bool SendKeys(std::string_view keys) override {
    const auto actions = parseKeyString(keys);
    if (!actions) return false;
    if (actions->empty()) return true;

    ErrorTrap trap(display_);
    drainEvents();
    Keymap keymap;
    if (!keymap.load(display_)) return false;
    forgetSparesTakenOver(keymap);

    // Everything is resolved before the first press, so that a string this
    // keyboard cannot type sends nothing at all.
    const KeyCode shift = modifierKeycode(Modifier::Shift);
    std::vector<Step> steps;
    steps.reserve(actions->size());
    bool needsSpare = false;
    for (const auto& action : *actions) {
      Step step;
      step.type = action.type;
      if (action.type == KeyAction::Type::Tap) {
        step.keysym = keysymFor(action);
        if (step.keysym == NoSymbol) return false;
        // A named key is sent only where it is the key's own keysym: the second
        // column is not always Shift's (Break sits beside Pause, reached with Ctrl).
        auto placement = find(keymap, step.keysym);
        if (placement && placement->shifted && action.key != NamedKey{}) placement.reset();
        if (placement && !isSpare(placement->keycode)) {
          step.placement = *placement;
          if (placement->shifted && shift == 0) return false;
        } else {
          // Also when one of our spares has it already: which spare holds what can
          // change while this string is sent, so that is looked up at the press.
          needsSpare = true;
        }
      } else {
        step.modifier = action.modifier;
        step.placement.keycode = modifierKeycode(action.modifier);
        if (step.placement.keycode == 0) return false;
      }
      steps.push_back(step);
    }
    if (needsSpare && spares_.empty() && !hasEmptyKeycode(keymap)) return false;
    if (!trap.sync()) return false;

    int shiftHeld = 0;
    for (const auto& step : steps) {
      switch (step.type) {
        case KeyAction::Type::ModifierDown:
          pressKey(step.placement.keycode);
          if (step.modifier == Modifier::Shift) ++shiftHeld;
          break;
        case KeyAction::Type::ModifierUp:
          releaseKey(step.placement.keycode);
          if (step.modifier == Modifier::Shift) --shiftHeld;
          break;
        case KeyAction::Type::Tap: {
          Placement placement = step.placement;
          if (placement.keycode == 0) {
            const auto spare = bindSpare(keymap, step.keysym);
            if (!spare || !trap.sync()) {
              releaseHeld();
              return false;
            }
            placement.keycode = *spare;
          }
          const bool addShift = placement.shifted && shiftHeld == 0;
          if (addShift) pressKey(shift);
          pressKey(placement.keycode);
          releaseKey(placement.keycode);
          if (addShift) releaseKey(shift);
          break;
        }
      }
    }
    return finish(trap);
  }

  void releaseAll() override {
    ErrorTrap trap(display_);
    releaseHeld();
    trap.sync();
  }

 private:
  struct Step {
    KeyAction::Type type = KeyAction::Type::Tap;
    Modifier modifier = Modifier::Shift;
    KeySym keysym = NoSymbol;
    Placement placement;  // keycode 0: goes through a spare keycode
  };

  // A keycode that had no keysyms and that this injector gave one.
  struct Spare {
    KeyCode keycode = 0;
    KeySym keysym = NoSymbol;
    std::uint64_t lastUse = 0;
  };

  // Sends what is queued; on any X error lets go of everything held.
  bool finish(ErrorTrap& trap) {
    if (trap.sync()) return true;
    releaseHeld();
    trap.sync();
    return false;
  }

  void pressButton(unsigned int button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    if (std::find(heldButtons_.begin(), heldButtons_.end(), button) == heldButtons_.end()) {
      heldButtons_.push_back(button);
    }
  }

  void releaseButton(unsigned int button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    std::erase(heldButtons_, button);
  }

  void pressKey(KeyCode keycode) {
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    heldKeys_.push_back(keycode);
  }

  void releaseKey(KeyCode keycode) {
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    const auto it = std::find(heldKeys_.rbegin(), heldKeys_.rend(), keycode);
    if (it != heldKeys_.rend()) heldKeys_.erase(std::next(it).base());
  }

  void releaseHeld() {
    while (!heldKeys_.empty()) releaseKey(heldKeys_.back());
    while (!heldButtons_.empty()) releaseButton(heldButtons_.back());
  }

  // Our connection receives a MappingNotify for every keymap change, our own
  // included; reading them keeps Xlib's keysym lookup current and the queue short.
  void drainEvents() {
    XEvent event;
    while (XPending(display_) > 0) {
      XNextEvent(display_, &event);
      if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
  }

  KeyCode modifierKeycode(Modifier modifier) const {
    KeySym left = XK_Shift_L;
    KeySym right = XK_Shift_R;
    if (modifier == Modifier::Control) {
      left = XK_Control_L;
      right = XK_Control_R;
    } else if (modifier == Modifier::Alt) {
      left = XK_Alt_L;
      right = XK_Alt_R;
    }
    const KeyCode keycode = XKeysymToKeycode(display_, left);
    return keycode != 0 ? keycode : XKeysymToKeycode(display_, right);
  }

  // Where the keymap has this keysym without AltGr or another group: plain, or
  // with Shift.
  std::optional<Placement> find(const Keymap& keymap, KeySym keysym) const {
    std::optional<Placement> found;
    const KeyCode hint = XKeysymToKeycode(display_, keysym);
    for (int column = 0; column < 2 && !found; ++column) {
      if (hint != 0 && keymap.at(hint, column) == keysym) {
        found = Placement{hint, column == 1};
        break;
      }
      // Xlib's copy of the keymap can lag behind the server's: look in the fresh one.
      for (int keycode = keymap.minKeycode(); keycode <= keymap.maxKeycode(); ++keycode) {
        if (keymap.at(keycode, column) == keysym) {
          found = Placement{static_cast<KeyCode>(keycode), column == 1};
          break;
        }
      }
    }
    return found;
  }

  bool isSpare(KeyCode keycode) const {
    return std::any_of(spares_.begin(), spares_.end(),
                       [&](const Spare& spare) { return spare.keycode == keycode; });
  }

  bool hasEmptyKeycode(const Keymap& keymap) const {
    for (int keycode = keymap.minKeycode(); keycode <= keymap.maxKeycode(); ++keycode) {
      if (keymap.isEmpty(keycode)) return true;
    }
    return false;
  }

  // Someone else may have changed a keycode we borrowed; it is no longer ours.
  void forgetSparesTakenOver(const Keymap& keymap) {
    std::erase_if(spares_, [&](const Spare& spare) {
      return keymap.at(spare.keycode, 0) != spare.keysym;
    });
  }

  // Gives a keysym that the keymap lacks a keycode of its own. A borrowed keycode
  // keeps its keysym until it is needed for another one or the injector goes away:
  // restoring it at once would race with the client that still has to look the
  // key up, and the same character is then typed again without another remap.
  std::optional<KeyCode> bindSpare(const Keymap& keymap, KeySym keysym) {
    for (auto& spare : spares_) {
      if (spare.keysym == keysym) {
        spare.lastUse = ++useClock_;
        return spare.keycode;
      }
    }
    Spare* slot = nullptr;
    for (int keycode = keymap.minKeycode(); keycode <= keymap.maxKeycode() && !slot; ++keycode) {
      const auto candidate = static_cast<KeyCode>(keycode);
      if (!isSpare(candidate) && keymap.isEmpty(keycode)) {
        spares_.push_back(Spare{candidate, NoSymbol, 0});
        slot = &spares_.back();
      }
    }
    if (!slot) {
      if (spares_.empty()) return std::nullopt;
      slot = &*std::min_element(spares_.begin(), spares_.end(),
                                [](const Spare& a, const Spare& b) { return a.lastUse < b.lastUse; });
    }
    // Both columns given, so that the server derives no case pair of its own (from
    // a lone É it would put é on the plain column); Shift gives the upper case.
    KeySym lower = NoSymbol;
    KeySym upper = NoSymbol;
    XConvertCase(keysym, &lower, &upper);
    KeySym syms[2] = {keysym, keysym == lower ? upper : keysym};
    XChangeKeyboardMapping(display_, slot->keycode, 2, syms, 1);
    XSync(display_, False);
    std::this_thread::sleep_for(kRemapSettle);
    slot->keysym = keysym;
    slot->lastUse = ++useClock_;
    return slot->keycode;
  }

  void restoreSpares() {
    KeySym empty = NoSymbol;
    for (const auto& spare : spares_) {
      XChangeKeyboardMapping(display_, spare.keycode, 1, &empty, 1);
    }
    spares_.clear();
  }

  Display* display_;
  std::vector<unsigned int> heldButtons_;
  std::vector<KeyCode> heldKeys_;  // in the order pressed; a key may be held twice
  std::vector<Spare> spares_;
  std::uint64_t useClock_ = 0;
};

}  // namespace

std::unique_ptr<InputInjector> makeXTestInjector(std::string& whyNot) {
  const char* name = XDisplayName(nullptr);
  const std::string displayName = name ? name : "";
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    whyNot = displayName.empty()
                 ? "No X display is set (DISPLAY is empty), so Vornic cannot move the pointer "
                   "or type keys."
                 : "Vornic cannot connect to the X display \"" + displayName +
                       "\", so it cannot move the pointer or type keys.";
    return nullptr;
  }
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    whyNot = "The X server on display \"" + displayName +
             "\" does not offer the XTEST extension, which Vornic needs to move the pointer "
             "and type keys.";
    return nullptr;
  }
  whyNot.clear();
  return std::make_unique<XTestInjector>(display);
}

}  // namespace vornic::platform
