#include "platform/input_xtest.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/borrowed_keys.h"
#include "platform/key_positions.h"
#include "platform/keystring.h"
#include "platform/xkb_keymap.h"

// X11 headers last: they define macros (None, Bool, True, ...) that clash with names
// in ours. NamedKey::None is therefore written NamedKey{} below.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vornic::platform {

namespace {

// A lent keycode that held another keysym takes a new one only once its last
// event is this old: a client that is busy for a moment looks the key up only
// when it reads the event, and would read the new keysym.
constexpr std::chrono::milliseconds kBorrowedReusePause{500};
// After a batch of lent keycodes is remapped and before their keys are sent.
constexpr std::chrono::milliseconds kRemapSettle{2};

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
    // A round trip only when a request may still be unanswered, and it was not
    // left so on purpose.
    if (!leftUnanswered_ && XNextRequest(display_) - 1 != LastKnownRequestProcessed(display_)) {
      XSync(display_, False);
    }
    XSetErrorHandler(previous_);
    active_ = outer_;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request so far; true if none failed.
  bool sync() {
    XSync(display_, False);
    return errorCode_ == 0;
  }
  // Handles what the server has sent so far, without waiting for it; true if
  // none of it was an error.
  bool checkArrived() {
    XEventsQueued(display_, QueuedAfterReading);
    return errorCode_ == 0;
  }
  // The requests sent are answered later: the next operation's trap, which
  // waits, or its check, gets their errors.
  void leaveUnanswered() { leftUnanswered_ = true; }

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
  XErrorHandler previous_ = nullptr;
  ErrorTrap* outer_ = nullptr;
  unsigned char errorCode_ = 0;
  bool leftUnanswered_ = false;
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

std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string describe(const KeyAction& action) {
  if (action.key == NamedKey{}) return "the character \"" + utf8Of(action.character) + "\"";
  const char* name = XKeysymToString(keysymForNamedKey(action.key));
  return std::string("the key ") + (name ? name : "?");
}

bool isKeypadKey(NamedKey key) {
  return key == NamedKey::Add || key == NamedKey::Subtract || key == NamedKey::Multiply ||
         key == NamedKey::Divide;
}

bool togglesLock(NamedKey key) {
  return key == NamedKey::CapsLock || key == NamedKey::NumLock || key == NamedKey::ScrollLock;
}

class XTestInjector final : public InputInjector {
 public:
  XTestInjector(Display* display, bool xwayland)
      : display_(display),
        borrowed_(kBorrowedReusePause),
        keymap_(display, [this] { return lentKeys(); }),
        xwayland_(xwayland) {
    if (keymap_.takeReloaded()) adoptSpares();
  }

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
        return finishWithoutWaiting(trap);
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
    failure_.clear();
    const auto actions = parseKeyString(keys);
    if (!actions) return fail("it is not a valid key string");
    if (actions->empty()) return true;

    ErrorTrap trap(display_);
    keymap_.update();
    if (!keymap_.ok()) return fail("the X server's keyboard map cannot be read");
    if (keymap_.takeReloaded()) adoptSpares();

    // Everything is resolved before the first press, so that a string this
    // keyboard cannot type sends nothing at all.
    const KeyPositions& layout = keymap_.layout();
    const int group = keymap_.effectiveGroup();
    std::vector<Step> steps;
    steps.reserve(actions->size());
    std::vector<BorrowedKeys::Request> requests;
    std::vector<std::size_t> stepOfRequest;
    bool shiftHeld = false;
    bool anyCharacter = false;
    bool anyLockKey = false;
    bool anyKeypadKey = false;
    std::optional<KeyAction> firstBorrowed;
    for (const auto& action : *actions) {
      Step step;
      step.type = action.type;
      if (action.type == KeyAction::Type::Tap) {
        std::optional<KeyPositions::Found> found;
        Keysym keysym = 0;
        if (action.key == NamedKey{}) {
          anyCharacter = true;
          found = layout.findCharacter(action.character, group);
          keysym = keysymOfCharacter(action.character);
        } else {
          keysym = static_cast<Keysym>(keysymForNamedKey(action.key));
          // Only where the key is its own keysym without a modifier: Break sits
          // beside Pause, reached with Ctrl.
          found = layout.findKeysym(keysym, group, true);
          step.togglesLock = togglesLock(action.key);
          anyLockKey = anyLockKey || step.togglesLock;
          anyKeypadKey = anyKeypadKey || isKeypadKey(action.key);
        }
        if (found) {
          step.place = found->place;
          step.lockGroup = found->lockGroup;
        } else {
          if (keysym == 0) return fail(describe(action) + " has no X keysym");
          if (!firstBorrowed) firstBorrowed = action;
          step.borrow = static_cast<int>(requests.size());
          stepOfRequest.push_back(steps.size());
          Keysym shifted = 0;
          if (shiftHeld) shifted = action.key == NamedKey{} ? upperCaseKeysym(keysym) : keysym;
          requests.push_back({keysym, shifted});
        }
      } else {
        step.modifier = action.modifier;
        step.place.keycode = modifierKeycode(action.modifier);
        if (step.place.keycode == 0) return fail("the keyboard map has no key for the modifier");
        if (action.modifier == Modifier::Shift) shiftHeld = action.type == KeyAction::Type::ModifierDown;
      }
      steps.push_back(step);
    }
    if (!requests.empty() && borrowed_.empty()) {
      return fail("the keyboard layout has no key for " + describe(*firstBorrowed) +
                  " and the X server has no spare keycode to lend it");
    }
    // Locks would change what the keys type (Caps Lock gives upper case, Shift
    // Lock Shift+Tab, Num Lock keypad digits): they are off while such keys are
    // typed and as they were afterwards, toggled only by the string's own lock
    // keys. Caps Lock and Num Lock alone leave arrows and function keys be.
    const std::uint8_t savedLocks = keymap_.lockedMods();
    const int savedLockedGroup = keymap_.lockedGroup();
    const bool clearLocks = ((anyCharacter || anyKeypadKey) && (savedLocks != 0 || anyLockKey)) ||
                            (savedLocks & kShiftMask) != 0;
    if (clearLocks && savedLocks != 0) XkbLockModifiers(display_, XkbUseCoreKbd, savedLocks, 0);
    std::uint8_t toggled = 0;
    int lockedGroupNow = savedLockedGroup;
    std::uint8_t heldMods = 0;  // held by the key string itself

    const auto sendStep = [&](const Step& step, const BorrowedKeys::Batch* batch) {
      switch (step.type) {
        case KeyAction::Type::ModifierDown:
          pressKey(step.place.keycode);
          if (step.modifier == Modifier::Shift) heldMods |= kShiftMask;
          return;
        case KeyAction::Type::ModifierUp:
          releaseKey(step.place.keycode);
          if (step.modifier == Modifier::Shift) heldMods &= static_cast<std::uint8_t>(~kShiftMask);
          return;
        case KeyAction::Type::Tap: break;
      }
      KeyPlace place = step.place;
      int lockGroup = step.lockGroup;
      if (step.borrow >= 0 && batch) {
        const auto slot = batch->slots[static_cast<std::size_t>(step.borrow) - batch->from];
        place = KeyPlace{slot.keycode, 0, slot.level, slot.level != 0 ? kShiftMask : std::uint8_t{0}};
        lockGroup = -1;  // a lent keycode has one group, read under every group
      }
      const int wantLocked = lockGroup >= 0 ? lockedGroupFor(lockGroup) : savedLockedGroup;
      if (wantLocked != lockedGroupNow) {
        XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(wantLocked));
        lockedGroupNow = wantLocked;
      }
      KeyCode added[8];
      int addedCount = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        if ((place.mods & mask) == 0 || (heldMods & mask) != 0) continue;
        added[addedCount] = keymap_.modifierKey(bit);
        pressKey(added[addedCount++]);
      }
      pressKey(place.keycode);
      releaseKey(place.keycode);
      while (addedCount > 0) releaseKey(added[--addedCount]);
      if (step.togglesLock && clearLocks) {
        // What the string's own lock key did is kept; the rest still types as written.
        XSync(display_, False);
        keymap_.readState();
        const std::uint8_t now = keymap_.lockedMods();
        toggled ^= now;
        if (now != 0) XkbLockModifiers(display_, XkbUseCoreKbd, now, 0);
      }
    };

    std::size_t next = 0;
    std::size_t request = 0;
    bool ok = true;
    while (next < steps.size() && ok) {
      std::size_t end = steps.size();
      std::optional<BorrowedKeys::Batch> batch;
      if (request < requests.size()) {
        batch = borrowed_.plan(requests, request, Clock::now());
        if (batch->count == 0) {
          ok = fail("no spare keycode can be lent to " + describe(*firstBorrowed));
          break;
        }
        if (request + batch->count < requests.size()) end = stepOfRequest[request + batch->count];
        if (!batch->rewrites.empty()) {
          XFlush(display_);
          std::this_thread::sleep_until(batch->notBefore);
          for (const std::uint8_t keycode : batch->rewrites) {
            const auto [plain, shifted] = borrowed_.keysymsOf(keycode);
            KeySym syms[2] = {plain, shifted};
            keymap_.expectOwnChange(keycode);
            XChangeKeyboardMapping(display_, keycode, 2, syms, 1);
          }
          // One pause for the whole batch: the clients hear of the new keysyms
          // before any of their keys.
          XSync(display_, False);
          std::this_thread::sleep_for(kRemapSettle);
        }
      }
      for (; next < end; ++next) sendStep(steps[next], batch ? &*batch : nullptr);
      XFlush(display_);
      if (batch) {
        borrowed_.commit(*batch, Clock::now());
        request += batch->count;
      }
    }

    while (!heldKeys_.empty()) releaseKey(heldKeys_.back());
    if (lockedGroupNow != savedLockedGroup) {
      XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(savedLockedGroup));
    }
    if (clearLocks) XkbLockModifiers(display_, XkbUseCoreKbd, 0xFF, savedLocks ^ toggled);
    if (!finish(trap)) return fail("the X server refused a request");
    return ok;
  }

  void releaseAll() override {
    ErrorTrap trap(display_);
    releaseHeld();
    trap.sync();
  }

  std::string keysFailure() const override { return failure_; }

  std::string sessionNotice() const override {
    if (!xwayland_) return {};
    return "Only X11 windows receive Vornic's pointer and keys in this session: the X server is "
           "XWayland, and native Wayland windows do not get what Vornic sends through it.";
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Step {
    KeyAction::Type type = KeyAction::Type::Tap;
    Modifier modifier = Modifier::Shift;
    KeyPlace place;      // for a Tap found in the layout, or the modifier's key
    int lockGroup = -1;  // the group to switch to for this key, -1: as it is
    int borrow = -1;     // the request for a lent keycode, -1: none
    bool togglesLock = false;
  };

  bool fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
  }

  // Sends what is queued; on any X error lets go of everything held.
  bool finish(ErrorTrap& trap) {
    if (trap.sync()) return true;
    releaseHeld();
    trap.sync();
    return false;
  }

  // A move is sent without a round trip: a stick held at a threshold moves the
  // pointer a thousand times a second, and waiting for the server each time
  // would cost a wake-up each. An error the server has already answered an
  // earlier request with is handled here; one still on its way fails the next
  // operation, which waits for the server (every other one does). Either way
  // everything held is let go.
  bool finishWithoutWaiting(ErrorTrap& trap) {
    XFlush(display_);
    if (!trap.checkArrived()) {
      releaseHeld();
      trap.sync();
      return false;
    }
    trap.leaveUnanswered();
    return true;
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

  KeyCode modifierKeycode(Modifier modifier) const {
    switch (modifier) {
      case Modifier::Shift: return keymap_.modifierKey(0);
      case Modifier::Control: return keymap_.modifierKey(2);
      case Modifier::Alt: return keymap_.altKey();
    }
    return 0;
  }

  // The locked group that makes group the effective one.
  int lockedGroupFor(int group) const {
    const int count = std::max(1, keymap_.layout().groupCount());
    return ((group - keymap_.baseAndLatchedGroup()) % count + count) % count;
  }

  std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>> lentKeys() const {
    std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>> lent;
    for (const std::uint8_t keycode : borrowed_.lentKeycodes()) {
      lent.emplace_back(keycode, borrowed_.keysymsOf(keycode));
    }
    return lent;
  }

  // After each read of the map: lent keycodes someone else changed are no
  // longer ours; every keycode without keysyms may be lent.
  void adoptSpares() {
    for (const std::uint8_t keycode : keymap_.lostKeycodes()) borrowed_.forget(keycode);
    borrowed_.setKeycodes(keymap_.spareKeycodes());
  }

  void restoreSpares() {
    KeySym empty = NoSymbol;
    for (const std::uint8_t keycode : borrowed_.lentKeycodes()) {
      XChangeKeyboardMapping(display_, keycode, 1, &empty, 1);
    }
    borrowed_.setKeycodes({});
  }

  Display* display_;
  BorrowedKeys borrowed_;
  XkbKeymap keymap_;
  bool xwayland_;
  std::string failure_;
  std::vector<unsigned int> heldButtons_;
  std::vector<KeyCode> heldKeys_;  // in the order pressed; a key may be held twice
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
  int opcode = 0;
  const bool xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &eventBase, &errorBase);
  return std::make_unique<XTestInjector>(display, xwayland);
}

}  // namespace vornic::platform
