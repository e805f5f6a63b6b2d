#include "platform/input/xtest/input_xtest.h"

// Qt's keyword macros (slots, signals) would rewrite our own names.
#define QT_NO_KEYWORDS
#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/input/xtest/borrowed_keys.h"
#include "platform/input/xtest/handled_proof.h"
#include "platform/input/input_guard.h"
#include "platform/input/key_positions.h"
#include "platform/input/keystring.h"
#include "platform/input/xtest/keymap_notice_filter.h"
#include "platform/input/xtest/lent_keycode_record.h"
#include "platform/input/xtest/typing_steps.h"
#include "platform/input/xtest/xkb_keymap.h"
#include "platform/input/xtest/xwayland_signs.h"

// X11 headers last: they define macros (None, Bool, True, ...) that clash with names
// in ours. NamedKey::None is therefore written NamedKey{} below.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/input/xtest/x_error_trap.h"
#include "platform/input/xtest/x_owned.h"
#include "platform/input/xtest/x_pointer.h"
#include "platform/input/xtest/x_send.h"

namespace vornic::platform {

namespace {

using namespace std::chrono_literals;

// A client looks a key event up in the keymap when it reads the event, not when
// it was sent: a lent keycode that held another keysym takes a new one only once
// the focused client has shown that it handled the keys typed with it. Where no
// client can show it, the keycode's last event must be this old.
constexpr std::chrono::milliseconds kUnprovenReusePause = 2s;
// How often a proof is looked for while typing waits for it.
constexpr std::chrono::milliseconds kProofPoll = 2ms;
// After a batch of lent keycodes is remapped and before their keys are sent.
constexpr std::chrono::milliseconds kRemapSettle = 2ms;
// After the server has handled a chord's key and before its modifiers go up:
// a window manager whose passive grab the key set off (Alt+Tab) grabs the
// keyboard once it has read the key, and must have done so before Alt is let
// go. Long beside the few milliseconds that takes on a busy machine, short
// beside a person's own release of a chord.
constexpr std::chrono::milliseconds kChordSettle = 50ms;
// How often the proof that lets them go is looked for meanwhile.
constexpr std::chrono::milliseconds kGiveBackPoll = 20ms;
// How long one slice of typing may hold the window's thread, and how many keys
// go between two looks at the clock.
constexpr std::chrono::microseconds kSliceLength = 2ms;
constexpr int kStepsPerLook = 16;

// The protocol carries pointer coordinates as 16-bit values; clamp rather than let
// a large value wrap around to the other side of the screen.
int clampToInt16(std::int32_t v) {
  return std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max());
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
  const char* name = XKeysymToString(keysymOfNamedKey(action.key));
  return std::string("the key ") + (name ? name : "?");
}

// What the server shows of itself that tells XWayland apart: its extensions and
// the names of its input devices.
bool serverIsXwayland(Display* display) {
  std::vector<std::string> extensions;
  int count = 0;
  if (const ExtensionList names{XListExtensions(display, &count)}) {
    extensions.assign(names.get(), names.get() + count);
  }
  std::vector<std::string> devices;
  int opcode = 0;
  int eventBase = 0;
  int errorBase = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
    if (const DeviceList list{XListInputDevices(display, &count)}) {
      for (int i = 0; i < count; ++i) {
        if (list.get()[i].name) devices.emplace_back(list.get()[i].name);
      }
    }
  }
  return isXwaylandServer(extensions, devices);
}

class XTestInjector final : public InputInjector {
 public:
  XTestInjector(DisplayConnection connection, bool xwayland, XTestWaits waits)
      : waits_(waits),
        connection_(std::move(connection)),
        display_(connection_.get()),
        borrowed_(kUnprovenReusePause),
        takenBack_(takeBackFromEndedCopies(display_)),
        keymap_(display_, [this] { return lentKeys(); }),
        xwayland_(xwayland) {
    if (keymap_.takeReloaded()) adoptSpares();
    createPresence();
    slices_.setSingleShot(true);
    QObject::connect(&slices_, &QTimer::timeout, &slices_, [this] { sendSlices(); });
    giveBack_.setSingleShot(true);
    QObject::connect(&giveBack_, &QTimer::timeout, &giveBack_, [this] { giveBackWhenHandled(); });
  }

  ~XTestInjector() override {
    cancelTyping();
    giveBack_.stop();
    giveBackProof_.reset();  // it deselects what it selected, on the connection closed below
    {
      ErrorTrap trap(display_);
      releaseHeld();
      restoreSpares();
      trap.sync();
    }
    lateErrors_.reset();  // before the descriptor it watches closes
    // Closed before the guard hears that nothing is held: what was let go has reached the server.
    connection_.reset();
    inputGuard().allReleased();
  }

  XTestInjector(const XTestInjector&) = delete;
  XTestInjector& operator=(const XTestInjector&) = delete;

  bool move(std::int32_t dx, std::int32_t dy) override {
    ErrorTrap trap(display_);
    if (dx == 0 && dy == 0) return true;
    XTestFakeRelativeMotionEvent(display_, clampToInt16(dx), clampToInt16(dy), CurrentTime);
    return finishWithoutWaiting(trap);
  }

  bool press(MouseButton button) override {
    const std::optional<unsigned int> number = buttonNumber(button);
    if (!number) return false;
    ErrorTrap trap(display_);
    pressButton(*number);
    return finish(trap);
  }

  bool release(MouseButton button) override {
    const std::optional<unsigned int> number = buttonNumber(button);
    if (!number) return false;
    ErrorTrap trap(display_);
    releaseButton(*number);
    return finish(trap);
  }

  // Wheel clicks are button clicks: 4 up, 5 down, 6 left, 7 right.
  bool scroll(std::int32_t dx, std::int32_t dy) override {
    ErrorTrap trap(display_);
    for (auto [count, less, more] : {std::tuple{dy, 4u, 5u}, std::tuple{dx, 6u, 7u}}) {
      const unsigned int button = count < 0 ? less : more;
      for (std::int32_t i = 0; i < std::abs(count); ++i) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
      }
    }
    return finish(trap);
  }

  std::optional<PointerPosition> pointerPosition() override {
    ErrorTrap trap(display_);
    const RootPointer pointer = queryRootPointer(display_);
    if (!trap.sync() || !pointer.sameScreen) return std::nullopt;
    return PointerPosition{pointer.x, pointer.y};
  }

  bool placePointer(std::int32_t x, std::int32_t y) override {
    ErrorTrap trap(display_);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), clampToInt16(x), clampToInt16(y),
                         CurrentTime);
    return finish(trap);
  }

  // Resolves the whole string against the keyboard, so that one it cannot type
  // sends nothing, then queues it. The keys go out in short slices from the
  // event loop, strings in the order they were asked for: a long string, or one
  // waiting for a busy client, never holds up the caller.
  bool typeKeys(std::string_view keys) override {
    failure_.clear();
    // Past the longest key string, the parser refuses it unread.
    auto actions = parseKeyString(keys);
    if (!actions) return fail(keyStringFault(keys));
    if (actions->empty()) return true;

    giveBack_.stop();
    giveBackProof_.reset();
    Typing typing;
    {
      ErrorTrap trap(display_);
      // While a string is being typed its batch of lent keycodes stands: the map
      // is read again when the next string starts.
      if (queue_.empty()) {
        keymap_.update();
        if (keymap_.takeReloaded()) adoptSpares();
      }
      if (!keymap_.ok()) return fail("the X server's keyboard map cannot be read");
      if (!resolve(*actions, typing)) return false;
    }
    typing.actions = std::move(*actions);
    typing.shown = keys.substr(0, 40);
    while (!typing.shown.empty() && typing.shown.size() < keys.size() &&
           (static_cast<unsigned char>(keys[typing.shown.size()]) & 0xC0) == 0x80) {
      typing.shown.pop_back();  // not in the middle of a character
    }
    if (typing.shown.size() < keys.size()) typing.shown += "…";
    queue_.push_back(std::move(typing));
    if (queue_.size() == 1) {
      // The first slice at once: a short string is typed before this returns,
      // and the caller hears of its failure.
      sendSlices(true);
      return failure_.empty();
    }
    return true;
  }

  void cancelTyping() override {
    if (queue_.empty()) return;
    ErrorTrap trap(display_);
    endTyping(queue_.front());
    queue_.clear();
    proof_.reset();
    slices_.stop();
    trap.sync();
    armGiveBack();
  }

  bool typing() const override { return !queue_.empty(); }

  void onLateTypingFailure(std::function<void(const InputFailure&)> tell) override {
    tellLateFailure_ = std::move(tell);
  }

  void releaseAll() override {
    cancelTyping();
    ErrorTrap trap(display_);
    releaseHeld();
    trap.sync();
  }

  std::optional<InputFailure> typingFailure() const override {
    if (failure_.empty()) return std::nullopt;
    return InputFailure{failureKind_, failureDetail_};
  }

  InputFacts sessionNotice() const override {
    if (!xwayland_) return {};
    return {{InputFailure::Kind::XwaylandServer}};
  }

 private:
  const XTestWaits waits_;
  using Clock = std::chrono::steady_clock;

  // One key string, resolved, queued and then sent slice by slice.
  struct Typing {
    std::vector<KeyAction> actions;
    TypingRun run;
    Clock::time_point keysFrom{};      // after a remap: when its keys may go
    Clock::time_point waitingSince{};  // for proof that the client handled its keys
    std::string shown;                 // its beginning, to name it in a message
  };

  // What a slice of typing ended with.
  enum class Slice { Done, More, WaitUntil, Failed };

  // Steps for every action, against the keyboard as last read; false (with the
  // reason) when the keyboard cannot type one of them.
  bool resolve(const std::vector<KeyAction>& actions, Typing& typing) {
    KeyStringPlan plan = planKeyString(actions, keymap_, !borrowed_.empty());
    if (plan.fault) {
      const KeyAction& action = plan.fault->action;
      switch (plan.fault->kind) {
        case KeyStringPlan::Fault::Kind::NoKeysym: return fail(describe(action) + " has no X keysym");
        case KeyStringPlan::Fault::Kind::NoModifierKey: return fail("the keyboard map has no key for the modifier");
        case KeyStringPlan::Fault::Kind::NothingToLend:
          return fail("the keyboard layout has no key for " + describe(action) +
                      " and the X server has no spare keycode to lend it");
      }
    }
    typing.run = TypingRun(std::move(plan));
    return true;
  }

  // Sends the queue's next slice and books the one after it.
  void sendSlices(bool callerHearsOfFailure = false) {
    const auto until = Clock::now() + kSliceLength;
    std::optional<Clock::time_point> wakeAt;
    {
      ErrorTrap trap(display_);
      // An error for what went before is this trap's, not the look's below.
      const bool typed = !queue_.empty();
      if (typed && trap.sync()) noteReceiver();
      while (!queue_.empty() && !wakeAt) {
        Typing& typing = queue_.front();
        Clock::time_point waitUntil{};
        const Slice slice = sendSlice(typing, until, waitUntil);
        if (slice == Slice::More) {
          wakeAt = Clock::now();
        } else if (slice == Slice::WaitUntil) {
          wakeAt = waitUntil;
        } else {
          if (slice == Slice::Failed && !callerHearsOfFailure) tellFailure(typing);
          endTyping(typing);
          queue_.pop_front();
          if (Clock::now() >= until && !queue_.empty()) wakeAt = Clock::now();
        }
        if (!finish(trap)) {
          fail("the X server refused a request", InputFailure::Kind::TypingServerRefused);
          if (!callerHearsOfFailure && !queue_.empty()) tellFailure(queue_.front());
          // The locks and the group go back even so.
          if (!queue_.empty()) endTyping(queue_.front());
          trap.sync();
          queue_.clear();
          proof_.reset();
          wakeAt.reset();
        }
      }
      if (typed) noteReceiver();
    }
    if (!wakeAt) {
      if (queue_.empty()) armGiveBack();
      return;
    }
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now());
    slices_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, delay.count())));
  }

  // Sends what may go now of one string, until `until`.
  Slice sendSlice(Typing& typing, Clock::time_point until, Clock::time_point& waitUntil) {
    if (!typing.run.started()) {
      if (!startTyping(typing)) return Slice::Failed;
    }
    TypingRun& run = typing.run;
    int sentSinceLook = 0;
    while (!run.done()) {
      if (run.needsLending()) {
        const Slice lent = lendKeycodes(typing, waitUntil);
        if (lent != Slice::More) return lent;
      }
      if (run.lending() && Clock::now() < typing.keysFrom) {
        waitUntil = typing.keysFrom;
        return Slice::WaitUntil;
      }
      while (run.keyReady()) {
        if (++sentSinceLook == kStepsPerLook) {
          sentSinceLook = 0;
          if (Clock::now() >= until) return Slice::More;
        }
        steps_.clear();
        run.nextKey(keymap_, lockedInsteadOfPressed_, steps_);
        send(run, steps_);
        if (settleUntil_) {
          waitUntil = *std::exchange(settleUntil_, std::nullopt);
          return Slice::WaitUntil;
        }
      }
      if (const auto batch = run.batchSent()) {
        XFlush(display_);
        borrowed_.commit(*batch, Clock::now());
      }
    }
    return Slice::Done;
  }

  // Plans the next batch of lent keycodes and writes their keysyms once the
  // slots they take may be reused: More when the batch is ready.
  Slice lendKeycodes(Typing& typing, Clock::time_point& waitUntil) {
    const auto now = Clock::now();
    BorrowedKeys::Batch batch =
        borrowed_.plan(typing.run.plan().requests, typing.run.nextRequest(), now, handledUpTo_);
    if (batch.count == 0) {
      fail("no spare keycode can be lent to " + describe(*typing.run.plan().firstBorrowed));
      return Slice::Failed;
    }
    if (batch.unhandledUse != Clock::time_point{}) {
      // A slot is wanted whose last key a client may not have read yet; while
      // typing waits for that, nothing of the plan is written. Every window
      // that received keys since the last proof must show it: the focus may
      // have moved on from one that has not read its keys.
      if (!proof_) {
        proof_.emplace(display_, receivers_, now);
        typing.waitingSince = now;
      }
      const bool shown = proof_->check();
      // A receiver that can show nothing gets the pause since its keys instead.
      if (shown && (!proof_->someUnprovable() || now >= batch.notBefore)) {
        const bool proven = !proof_->someUnprovable();
        if (proven) handledUpTo_ = std::max(handledUpTo_, proof_->coversUpTo());
        proof_.reset();
        receivers_.clear();
        lastFocus_.reset();
        if (proven) return lendKeycodes(typing, waitUntil);
      } else if (now - typing.waitingSince > waits_.proofLimit) {
        const bool stopped = proof_->someStopped();
        proof_.reset();
        borrowed_.dropPlan();
        const std::string seconds =
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waits_.proofLimit).count());
        fail(std::string(stopped ? "the program of a window that received keys is stopped"
                                 : "a window that received keys has not handled them") +
                 " for " + seconds + " seconds; the rest of the string was not typed",
             stopped ? InputFailure::Kind::TypingTargetStopped : InputFailure::Kind::TypingTargetStalled, seconds);
        return Slice::Failed;
      } else {
        borrowed_.dropPlan();
        waitUntil = shown ? batch.notBefore : now + kProofPoll;
        return Slice::WaitUntil;
      }
    }
    if (!batch.rewrites.empty()) {
      std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>> writes;
      for (const std::uint8_t keycode : batch.rewrites) {
        const auto syms = borrowed_.keysymsOf(keycode);
        keymap_.expectOwnChange(keycode);
        inputGuard().lend(keycode, {syms.first, syms.second});
        writes.emplace_back(keycode, syms);
      }
      // Every client reloads its keymap for each request that changes it, this
      // window's toolkit on this thread too: one request for the whole batch.
      // A server that refuses it (XWayland answers BadValue for any range)
      // gets the core request for each keycode, from then on.
      bool written = false;
      if (!batchWriteRefused_) {
        ErrorTrap batchWrite(display_);
        const bool sent = keymap_.writeKeysyms(writes);
        written = sent && batchWrite.sync();
        batchWriteRefused_ = sent && !written;
      }
      if (!written) {
        for (const auto& [keycode, syms] : writes) {
          KeySym pair[2] = {syms.first, syms.second};
          XChangeKeyboardMapping(display_, keycode, 2, pair, 1);
        }
      }
      if (presence_ != 0) recordLent(display_, presence_, plannedLent(batch));
      // One pause for the whole batch: the clients hear of the new keysyms
      // before any of their keys.
      XFlush(display_);
      typing.keysFrom = Clock::now() + kRemapSettle;
    } else {
      typing.keysFrom = now;
    }
    typing.run.lend(std::move(batch));
    return Slice::More;
  }

  bool startTyping(Typing& typing) {
    keymap_.update();
    if (!keymap_.ok()) return fail("the X server's keyboard map cannot be read");
    if (keymap_.takeReloaded()) {
      // The keyboard changed while the string waited its turn.
      adoptSpares();
      if (!resolve(typing.actions, typing)) return false;
    }
    steps_.clear();
    typing.run.start(keymap_.lockedMods(), keymap_.lockedGroup(), steps_);
    send(typing.run, steps_);
    return true;
  }

  // Lets go of what the string holds and puts the group and locks back.
  void endTyping(Typing& typing) {
    if (!typing.run.started()) return;
    while (!heldKeys_.empty()) releaseKey(heldKeys_.back());
    steps_.clear();
    typing.run.finish(keymap_, lockedInsteadOfPressed_, steps_);
    send(typing.run, steps_);
    // The guard hears of it only once the requests are on their way: a server
    // handles what a dead client wrote before it closes its connection.
    XFlush(display_);
    inputGuard().locksRestored();
  }

  // Sends planned steps; the guard hears of a press, and of a modifier locked
  // in place of one, before the server does.
  void send(TypingRun& run, const std::vector<XTestStep>& steps) {
    for (const XTestStep& step : steps) {
      switch (step.kind) {
        case XTestStep::Kind::Press: pressKey(step.keycode); break;
        case XTestStep::Kind::Release: releaseKey(step.keycode); break;
        case XTestStep::Kind::LockGroup:
          XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(step.group));
          break;
        case XTestStep::Kind::LockModifiers:
          XkbLockModifiers(display_, XkbUseCoreKbd, step.affect, step.values);
          break;
        case XTestStep::Kind::LockInsteadOfPress:
          inputGuard().lockedInsteadOfPressed(step.affect);
          XkbLockModifiers(display_, XkbUseCoreKbd, step.affect, step.values);
          break;
        case XTestStep::Kind::Settle:
          XSync(display_, False);
          settleUntil_ = Clock::now() + kChordSettle;
          break;
        case XTestStep::Kind::NoteLocks: inputGuard().locks(step.affect, step.values, step.group); break;
        case XTestStep::Kind::ReadLocks: {
          XSync(display_, False);
          keymap_.readState();
          std::vector<XTestStep> after;
          run.afterLockKey(keymap_.lockedMods(), lockedInsteadOfPressed_, after);
          send(run, after);
          break;
        }
      }
    }
  }
  // reason: the words for standard error; detail: the failure's, where its
  // kind is not TypingRefused (whose detail is the reason).
  bool fail(std::string reason, InputFailure::Kind kind = InputFailure::Kind::TypingRefused, std::string detail = {}) {
    failure_ = std::move(reason);
    failureKind_ = kind;
    failureDetail_ = kind == InputFailure::Kind::TypingRefused ? failure_ : std::move(detail);
    return false;
  }

  // Keys go to the focused window as the server handles them: the windows
  // focused before and after each slice are the ones that received its keys.
  // Called with every request before it answered: a window that goes while it
  // is looked at is left out (it reads nothing more).
  void noteReceiver() {
    ErrorTrap look(display_);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (lastFocus_ && *lastFocus_ == focus) return;
    const unsigned long client = focusedClientWindow(display_);
    if (!look.sync()) return;
    lastFocus_ = focus;
    if (std::find(receivers_.begin(), receivers_.end(), client) == receivers_.end()) receivers_.push_back(client);
  }

  // A string that fails once the caller has gone on is named where a user
  // who started the program from a terminal sees it: each reason once.
  void tellFailure(const Typing& typing) {
    if (toldFailures_.size() >= 64) toldFailures_.clear();
    if (!toldFailures_.insert(failure_).second) return;
    std::fprintf(stderr, "vornic: could not type \"%s\": %s\n", typing.shown.c_str(), failure_.c_str());
    if (tellLateFailure_) {
      if (const auto failure = typingFailure()) tellLateFailure_(*failure);
    }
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

  // A move is sent without a round trip: a stick held at a threshold moves the
  // pointer a thousand times a second, and waiting for the server each time
  // would cost a wake-up each. An error for it is handled when it arrives, on
  // the connection's watch, or by the next operation, which waits for the
  // server (every other one does), if that comes first. Either way everything
  // held is let go. Without an event loop to watch the connection, an error
  // that has already arrived is looked for here.
  bool finishWithoutWaiting(ErrorTrap& trap) {
    // Looking here would cost reads of the socket on every move, as XFlush's do.
    if (watchLateErrors()) {
      sendRequests(display_);
    } else {
      XFlush(display_);
      if (!trap.checkArrived()) {
        releaseHeld();
        trap.sync();
        return false;
      }
    }
    trap.leaveUnanswered();
    return true;
  }

  // Whether what the server sends on this connection is looked at as it
  // arrives; needs the window's event loop.
  bool watchLateErrors() {
    if (lateErrors_) return true;
    if (QAbstractEventDispatcher::instance() == nullptr) return false;
    lateErrors_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(lateErrors_.get(), &QSocketNotifier::activated, lateErrors_.get(),
                     [this] { onLateArrivals(); });
    return true;
  }

  // An error for a request that nobody waited on releases what is held.
  void onLateArrivals() {
    ErrorTrap trap(display_);
    trap.leaveUnanswered();  // only what has come; nothing is waited for here
    if (!trap.checkArrived()) {
      releaseHeld();
      trap.sync();
    }
  }

  static std::optional<unsigned int> buttonNumber(MouseButton button) {
    switch (button) {
      case MouseButton::Left: return Button1;
      case MouseButton::Middle: return Button2;
      case MouseButton::Right: return Button3;
    }
    return std::nullopt;  // a value outside the enumeration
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

  void armGiveBack() {
    if (borrowed_.lentKeycodes().empty() || QAbstractEventDispatcher::instance() == nullptr) return;
    giveBackProof_.reset();
    giveBack_.start(static_cast<int>(waits_.giveBackAfter.count()));
  }

  // Once typing has been idle for a while: the lent keycodes go back as soon
  // as every window that received keys on them has handled them (a keycode
  // emptied under an unread key would type nothing). Where that is not shown
  // in time, it is tried again after another idle stretch.
  void giveBackWhenHandled() {
    if (!queue_.empty() || borrowed_.lentKeycodes().empty()) return;
    const auto now = Clock::now();
    if (borrowed_.latestUse() > handledUpTo_) {
      if (!giveBackProof_) {
        ErrorTrap trap(display_);
        giveBackProof_.emplace(display_, receivers_, now);
        giveBackSince_ = now;
      }
      ErrorTrap trap(display_);
      // A receiver that can show nothing has had far longer than the pause
      // that stands in for its proof.
      if (!giveBackProof_->check()) {
        const bool waitMore = now - giveBackSince_ < waits_.proofLimit;
        if (!waitMore) giveBackProof_.reset();
        giveBack_.start(static_cast<int>((waitMore ? kGiveBackPoll : waits_.giveBackAfter).count()));
        return;
      }
      giveBackProof_.reset();
    }
    ErrorTrap trap(display_);
    keymap_.update();
    if (keymap_.takeReloaded()) adoptSpares();
    KeySym empty = NoSymbol;
    for (const std::uint8_t keycode : keymap_.intactLentKeycodes()) {
      XChangeKeyboardMapping(display_, keycode, 1, &empty, 1);
    }
    if (presence_ != 0) recordLent(display_, presence_, {});
    XFlush(display_);
    for (const std::uint8_t keycode : borrowed_.lentKeycodes()) inputGuard().giveBack(keycode);
    // Every spare keycode stays in the pool, with nothing lent on it.
    borrowed_.setKeycodes({});
    borrowed_.setKeycodes(keymap_.spareKeycodes());
    receivers_.clear();
    lastFocus_.reset();
    trap.sync();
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

  DisplayConnection connection_;
  Display* display_;  // connection_'s, for the many calls that take it
  BorrowedKeys borrowed_;
  int takenBack_;  // keycodes taken back from copies that ended without giving them back
  XkbKeymap keymap_;
  bool xwayland_;
  bool batchWriteRefused_ = false;  // the server refused a write of several keycodes in one request
  std::string failure_;
  InputFailure::Kind failureKind_ = InputFailure::Kind::TypingRefused;
  std::string failureDetail_;
  std::function<void(const InputFailure&)> tellLateFailure_;
  std::set<std::string> toldFailures_;
  std::vector<unsigned int> heldButtons_;
  std::vector<KeyCode> heldKeys_;  // in the order pressed; a key may be held twice
  // Modifiers a key string holds by locking them, where pressing their key
  // would have switched the group: let go of with the held keys.
  std::uint8_t lockedInsteadOfPressed_ = 0;
  std::uint32_t presence_ = 0;
  std::deque<Typing> queue_;       // the string being typed first
  std::vector<XTestStep> steps_;   // the steps being sent, kept to reuse its room
  QTimer slices_;                  // the next slice of typing
  QTimer giveBack_;                // gives the lent keycodes back once typing is idle
  std::optional<HandledProof> giveBackProof_;
  Clock::time_point giveBackSince_{};
  std::optional<HandledProof> proof_;
  std::optional<Clock::time_point> settleUntil_;  // a chord's modifiers wait until then
  std::vector<unsigned long> receivers_;  // client windows that received keys since the last proof (0: unknown)
  std::optional<unsigned long> lastFocus_;  // the focus window when receivers_ was last brought up to date
  Clock::time_point handledUpTo_{};  // every key sent until then is handled
  std::unique_ptr<QSocketNotifier> lateErrors_;  // the connection, once a request goes unanswered
};

}  // namespace

OrFailure<std::unique_ptr<InputInjector>> makeXTestInjector(XTestWaits waits) {
  const char* name = XDisplayName(nullptr);
  const std::string displayName = name ? name : "";
  DisplayConnection display(XOpenDisplay(nullptr));
  if (!display) {
    if (displayName.empty()) return InputFailure{InputFailure::Kind::NoXDisplaySet};
    return InputFailure{InputFailure::Kind::XDisplayUnreachable, displayName};
  }
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor)) {
    return InputFailure{InputFailure::Kind::NoXTestExtension, displayName};
  }
  dropRepeatedKeymapNotices();
  const bool xwayland = serverIsXwayland(display.get());
  std::unique_ptr<InputInjector> injector = std::make_unique<XTestInjector>(std::move(display), xwayland, waits);
  return injector;
}

}  // namespace vornic::platform
