#include "platform/input_xtest.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/borrowed_keys.h"
#include "platform/input_guard.h"
#include "platform/key_positions.h"
#include "platform/keystring.h"
#include "platform/lent_keycode_record.h"
#include "platform/xkb_keymap.h"
#include "platform/xwayland_signs.h"

// X11 headers last: they define macros (None, Bool, True, ...) that clash with names
// in ours. NamedKey::None is therefore written NamedKey{} below.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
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
    // A round trip only when a request may still be unanswered.
    if (XNextRequest(display_) - 1 != LastKnownRequestProcessed(display_)) XSync(display_, False);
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

// Keysyms whose key action changes the keyboard's group.
bool isGroupSwitch(Keysym keysym) {
  return (keysym >= XK_ISO_Group_Latch && keysym <= XK_ISO_Last_Group_Lock) || keysym == XK_Mode_switch;
}

bool togglesLock(NamedKey key) {
  return key == NamedKey::CapsLock || key == NamedKey::NumLock || key == NamedKey::ScrollLock;
}

// What the server shows of itself that tells XWayland apart: its extensions and
// the names of its input devices.
bool serverIsXwayland(Display* display) {
  std::vector<std::string> extensions;
  int count = 0;
  if (char** names = XListExtensions(display, &count)) {
    extensions.assign(names, names + count);
    XFreeExtensionList(names);
  }
  std::vector<std::string> devices;
  int opcode = 0;
  int eventBase = 0;
  int errorBase = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
    if (XDeviceInfo* list = XListInputDevices(display, &count)) {
      for (int i = 0; i < count; ++i) {
        if (list[i].name) devices.emplace_back(list[i].name);
      }
      XFreeDeviceList(list);
    }
  }
  return isXwaylandServer(extensions, devices);
}

class XTestInjector final : public InputInjector {
 public:
  XTestInjector(Display* display, bool xwayland)
      : display_(display),
        borrowed_(kBorrowedReusePause),
        takenBack_(takeBackFromEndedCopies(display)),
        keymap_(display, [this] { return lentKeys(); }),
        xwayland_(xwayland) {
    if (keymap_.takeReloaded()) adoptSpares();
    createPresence();
  }

  ~XTestInjector() override {
    {
      ErrorTrap trap(display_);
      releaseHeld();
      restoreSpares();
      trap.sync();
    }
    XCloseDisplay(display_);
    inputGuard().allReleased();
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
    failure_.clear();
    const auto actions = parseKeyString(keys);
    if (!actions) return fail(keyStringFault(keys));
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
    std::uint8_t heldByString = 0;  // real modifiers the string holds at this step
    bool anyModifier = false;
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
          keysym = lentKeysymOf(action.character);
        } else {
          keysym = static_cast<Keysym>(keysymForNamedKey(action.key));
          // Only where the key is its own keysym without a modifier: Break sits
          // beside Pause, reached with Ctrl.
          found = layout.findKeysym(keysym, group, true);
          step.togglesLock = togglesLock(action.key);
          anyLockKey = anyLockKey || step.togglesLock;
          anyKeypadKey = anyKeypadKey || isKeypadKey(action.key);
        }
        // Where the string's modifiers make this key the layout's group switch
        // (Alt+Space under grp:alt_space_toggle), a lent keycode types it.
        if (found && heldByString != 0 &&
            switchesGroup(found->place, found->lockGroup >= 0 ? found->lockGroup : group, heldByString)) {
          found.reset();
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
        const std::uint8_t mask = modifierMask(action.modifier);
        if (action.type == KeyAction::Type::ModifierDown) {
          heldByString |= mask;
        } else {
          heldByString &= static_cast<std::uint8_t>(~mask);
        }
        anyModifier = true;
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
    std::uint8_t heldMods = 0;  // real modifiers down for the key string
    std::uint8_t& lockedInstead = lockedInsteadOfPressed_;
    const bool severalGroups = layout.groupCount() > 1;

    // A modifier key whose press, with the modifiers already down, is the
    // layout's group switch (Shift after Alt under grp:alt_shift_toggle) would
    // switch the group instead of adding its modifier: its modifier is locked
    // for as long as it is to be held, which is the same to the keys under it.
    const auto holdModifier = [&](KeyCode keycode, std::uint8_t mask) {
      const int groupNow = effectiveGroupFor(lockedGroupNow);
      if (severalGroups && isGroupSwitch(keymap_.keysymUnder(keycode, groupNow, heldMods))) {
        XkbLockModifiers(display_, XkbUseCoreKbd, mask, mask);
        lockedInstead |= mask;
      } else {
        pressKey(keycode);
      }
      heldMods |= mask;
    };
    const auto letGoModifier = [&](KeyCode keycode, std::uint8_t mask) {
      if ((lockedInstead & mask) != 0) {
        XkbLockModifiers(display_, XkbUseCoreKbd, mask, clearLocks ? 0 : savedLocks & mask);
        lockedInstead &= static_cast<std::uint8_t>(~mask);
      } else {
        releaseKey(keycode);
      }
      heldMods &= static_cast<std::uint8_t>(~mask);
    };

    const auto sendStep = [&](const Step& step, const BorrowedKeys::Batch* batch) {
      switch (step.type) {
        case KeyAction::Type::ModifierDown:
          holdModifier(step.place.keycode, modifierMask(step.modifier));
          return;
        case KeyAction::Type::ModifierUp:
          letGoModifier(step.place.keycode, modifierMask(step.modifier));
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
      std::pair<KeyCode, std::uint8_t> added[8];
      int addedCount = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        if ((place.mods & mask) == 0 || (heldMods & mask) != 0) continue;
        added[addedCount] = {keymap_.modifierKey(bit), mask};
        holdModifier(added[addedCount].first, mask);
        ++addedCount;
      }
      pressKey(place.keycode);
      releaseKey(place.keycode);
      while (addedCount > 0) {
        --addedCount;
        letGoModifier(added[addedCount].first, added[addedCount].second);
      }
      if (step.togglesLock && clearLocks) {
        // What the string's own lock key did is kept; the rest still types as written.
        XSync(display_, False);
        keymap_.readState();
        // The modifiers locked in place of a press are the string's, not the lock key's.
        const std::uint8_t now = keymap_.lockedMods() & static_cast<std::uint8_t>(~lockedInstead);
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
            inputGuard().lend(keycode, {plain, shifted});
            XChangeKeyboardMapping(display_, keycode, 2, syms, 1);
          }
          if (presence_ != 0) recordLent(display_, presence_, plannedLent(*batch));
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
    if (lockedInstead != 0) {
      XkbLockModifiers(display_, XkbUseCoreKbd, lockedInstead, clearLocks ? 0 : savedLocks & lockedInstead);
      lockedInstead = 0;
    }
    // A combination this program did not see as a group switch may still have
    // been one: the group is put back whenever the string held modifiers.
    if (lockedGroupNow != savedLockedGroup || (anyModifier && severalGroups)) {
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

  // A window of this connection, never shown, that ends with it: the guard
  // sees from its end that the server has closed the connection, and a later
  // copy that the keycodes recorded as lent by this one are no longer in use.
  void createPresence() {
    ErrorTrap trap(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWOverrideRedirect, &attributes);
    markRunningCopy(display_, static_cast<std::uint32_t>(window));
    if (!trap.sync()) return;
    presence_ = static_cast<std::uint32_t>(window);
    inputGuard().presence(presence_);
  }

  // What the keycodes will hold once the planned batch is written.
  std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>> plannedLent(const BorrowedKeys::Batch& batch) const {
    std::vector<std::uint8_t> keycodes = borrowed_.lentKeycodes();
    keycodes.insert(keycodes.end(), batch.rewrites.begin(), batch.rewrites.end());
    std::sort(keycodes.begin(), keycodes.end());
    keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
    std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>> lent;
    for (const std::uint8_t keycode : keycodes) lent.emplace_back(keycode, borrowed_.keysymsOf(keycode));
    return lent;
  }

  void pressButton(unsigned int button) {
    inputGuard().buttonDown(button);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    if (std::find(heldButtons_.begin(), heldButtons_.end(), button) == heldButtons_.end()) {
      heldButtons_.push_back(button);
    }
  }

  void releaseButton(unsigned int button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    std::erase(heldButtons_, button);
    inputGuard().buttonUp(button);
  }

  void pressKey(KeyCode keycode) {
    inputGuard().keyDown(keycode);
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    heldKeys_.push_back(keycode);
  }

  void releaseKey(KeyCode keycode) {
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    const auto it = std::find(heldKeys_.rbegin(), heldKeys_.rend(), keycode);
    if (it != heldKeys_.rend()) heldKeys_.erase(std::next(it).base());
    if (std::find(heldKeys_.begin(), heldKeys_.end(), keycode) == heldKeys_.end()) inputGuard().keyUp(keycode);
  }

  void releaseHeld() {
    while (!heldKeys_.empty()) releaseKey(heldKeys_.back());
    if (lockedInsteadOfPressed_ != 0) {
      XkbLockModifiers(display_, XkbUseCoreKbd, lockedInsteadOfPressed_, 0);
      lockedInsteadOfPressed_ = 0;
    }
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

  // The real modifier a key string's modifier sets.
  std::uint8_t modifierMask(Modifier modifier) const {
    switch (modifier) {
      case Modifier::Shift: return kShiftMask;
      case Modifier::Control: return kControlMask;
      case Modifier::Alt:
        for (int bit = 3; bit < 8; ++bit) {
          if (keymap_.altKey() != 0 && keymap_.modifierKey(bit) == keymap_.altKey()) {
            return static_cast<std::uint8_t>(1u << bit);
          }
        }
        return 1u << 3;  // Mod1, where Alt is on every common layout
    }
    return 0;
  }

  // Whether the key at place, typed in group with the real modifiers held down
  // as well as its own, switches the group instead of typing.
  bool switchesGroup(const KeyPlace& place, int group, std::uint8_t held) const {
    return keymap_.layout().groupCount() > 1 &&
           isGroupSwitch(keymap_.keysymUnder(place.keycode, group, static_cast<std::uint8_t>(held | place.mods)));
  }

  // The effective group while lockedGroup is locked.
  int effectiveGroupFor(int lockedGroup) const {
    const int count = std::max(1, keymap_.layout().groupCount());
    return ((keymap_.baseAndLatchedGroup() + lockedGroup) % count + count) % count;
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
    for (const std::uint8_t keycode : keymap_.lostKeycodes()) {
      borrowed_.forget(keycode);
      inputGuard().giveBack(keycode);
    }
    borrowed_.setKeycodes(keymap_.spareKeycodes());
  }

  // Empties the lent keycodes that still hold what we gave them; one that
  // another client has remapped since is that client's, and stays as it is.
  void restoreSpares() {
    KeySym empty = NoSymbol;
    for (const std::uint8_t keycode : keymap_.intactLentKeycodes()) {
      XChangeKeyboardMapping(display_, keycode, 1, &empty, 1);
    }
    if (presence_ != 0) recordLent(display_, presence_, {});
    borrowed_.setKeycodes({});
  }

  Display* display_;
  BorrowedKeys borrowed_;
  int takenBack_;  // keycodes taken back from copies that ended without giving them back
  XkbKeymap keymap_;
  bool xwayland_;
  std::string failure_;
  std::vector<unsigned int> heldButtons_;
  std::vector<KeyCode> heldKeys_;  // in the order pressed; a key may be held twice
  // Modifiers a key string holds by locking them, where pressing their key
  // would have switched the group: let go of with the held keys.
  std::uint8_t lockedInsteadOfPressed_ = 0;
  std::uint32_t presence_ = 0;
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
  return std::make_unique<XTestInjector>(display, serverIsXwayland(display));
}

}  // namespace vornic::platform
