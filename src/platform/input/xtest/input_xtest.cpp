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
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "platform/input/xtest/borrowed_keys.h"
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
// How long typing waits for that proof before it leaves the rest of the string
// untyped rather than risk wrong characters.
constexpr std::chrono::milliseconds kProofLimit = 10s;
// How often a proof is looked for while typing waits for it.
constexpr std::chrono::milliseconds kProofPoll = 2ms;
// After a batch of lent keycodes is remapped and before their keys are sent.
constexpr std::chrono::milliseconds kRemapSettle = 2ms;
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

// The window that the focused client gave the window manager's properties to:
// the focus window or the nearest of its ancestors with WM_PROTOCOLS or a
// process id. 0 when the focus is on no such window.
Window focusedClientWindow(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  for (Window window = focus; window != 0 && window != PointerRoot && window != root;) {
    int count = 0;
    const XMemory<Atom> atoms(XListProperties(display, window, &count));
    const Atom* const listed = atoms.get();
    const bool marked = listed && std::find(listed, listed + count, protocols) != listed + count;
    const bool withPid = listed && std::find(listed, listed + count, pidAtom) != listed + count;
    if (marked || withPid) return window;
    Window rootOut = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (!XQueryTree(display, window, &rootOut, &parent, &children, &childCount)) return 0;
    const XMemory<Window> ownedChildren(children);
    window = parent;
  }
  return 0;
}

bool supportsPing(Display* display, Window window) {
  Atom* atoms = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &atoms, &count)) return false;
  const XMemory<Atom> owned(atoms);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  return std::find(atoms, atoms + count, ping) != atoms + count;
}

// The process of window's client when it runs on this machine (and is not this
// program), else 0.
pid_t localProcessOf(Display* display, Window window) {
  XTextProperty machine{};
  if (!XGetWMClientMachine(display, window, &machine)) return 0;
  const XMemory<unsigned char> machineValue(machine.value);
  const std::string machineName(reinterpret_cast<const char*>(machine.value), machine.nitems);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || machineName != host) return 0;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) != Success) {
    return 0;
  }
  const XMemory<unsigned char> owned(data);
  pid_t pid = 0;
  if (data && format == 32 && items == 1) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  return pid == getpid() ? 0 : pid;
}

// A look at a process: whether its main thread sleeps waiting for input (in
// select, poll or epoll), and how often it has been switched out so far.
struct ProcessLook {
  bool gone = false;
  bool waitsForInput = false;
  long long switches = 0;
};

ProcessLook lookAtProcess(pid_t pid) {
  ProcessLook look;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream status(dir + "/status");
  if (!status) {
    look.gone = true;
    return look;
  }
  std::string line;
  bool sleeping = false;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) sleeping = line.find('S') != std::string::npos;
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      look.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
  }
  std::ifstream wchanFile(dir + "/wchan");
  std::string wchan;
  std::getline(wchanFile, wchan);
  bool inWait = false;
  for (const char* wait : {"do_select", "core_sys_select", "do_sys_poll", "poll_schedule_timeout",
                           "do_epoll_wait", "ep_poll"}) {
    inWait = inWait || wchan == wait;
  }
  look.waitsForInput = sleeping && inWait;
  return look;
}

// Shows when the focused window's client has handled every event sent before
// the proof began: its answer to a _NET_WM_PING where it offers that, else, for
// a client on this machine, its process back to waiting for input after those
// events reached it. possible() is false where neither can be had.
class HandledProof {
 public:
  using Clock = std::chrono::steady_clock;

  HandledProof(Display* display, Clock::time_point began) : display_(display), began_(began) {
    ErrorTrap probe(display_);
    const Window target = focusedClientWindow(display_);
    if (target != 0 && supportsPing(display_, target)) {
      sendPing(target);
    } else if (target != 0) {
      pid_ = localProcessOf(display_, target);
      if (pid_ > 0) kind_ = Kind::IdleProcess;
    }
    if (!probe.sync()) kind_ = Kind::Unavailable;  // the window went meanwhile
  }
  ~HandledProof() {
    if (kind_ == Kind::Ping) XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
  }
  HandledProof(const HandledProof&) = delete;
  HandledProof& operator=(const HandledProof&) = delete;

  bool possible() const { return kind_ != Kind::Unavailable; }
  // A client that sat waiting for input, without once running, for this long
  // after its events reached it has handled them (a glimpse of it waiting is
  // not enough: a client may wait for its terminal with events unread).
  static constexpr std::chrono::milliseconds kIdleSpan = 100ms;
  Clock::time_point coversUpTo() const { return began_; }

  bool check() {
    switch (kind_) {
      case Kind::Ping: return answered();
      case Kind::IdleProcess:
        // The second round trip ends after the server has passed the first
        // one's events on to every client.
        XSync(display_, False);
        XSync(display_, False);
        return waitedIdleLongEnough();
      case Kind::Unavailable: break;
    }
    return false;
  }

 private:
  enum class Kind { Unavailable, Ping, IdleProcess };

  bool waitedIdleLongEnough() {
    const ProcessLook look = lookAtProcess(pid_);
    if (look.gone) return true;
    const auto now = Clock::now();
    if (!look.waitsForInput || !idleSince_ || look.switches != idleSwitches_) {
      idleSince_.reset();
      if (look.waitsForInput) idleSince_ = now;
      idleSwitches_ = look.switches;
      return false;
    }
    return now - *idleSince_ >= kIdleSpan;
  }

  void sendPing(Window target) {
    static long stamps = 0;
    stamp_ = ++stamps;
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(display_, "_NET_WM_PING", False);
    // The client answers on the root window, to whoever selected its structure
    // (Qt) or substructure (most others) events.
    XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask | SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = protocols_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping_);
    event.xclient.data.l[1] = stamp_;
    event.xclient.data.l[2] = static_cast<long>(target);
    XSendEvent(display_, target, False, NoEventMask, &event);
    XFlush(display_);
    kind_ = Kind::Ping;
  }

  bool answered() {
    XEvent event;
    while (!answered_ &&
           XCheckTypedWindowEvent(display_, DefaultRootWindow(display_), ClientMessage, &event)) {
      answered_ = event.xclient.message_type == protocols_ &&
                  static_cast<Atom>(event.xclient.data.l[0]) == ping_ && event.xclient.data.l[1] == stamp_;
    }
    return answered_;
  }

  Display* display_;
  Clock::time_point began_;
  Kind kind_ = Kind::Unavailable;
  pid_t pid_ = 0;
  long stamp_ = 0;
  Atom protocols_ = 0;
  Atom ping_ = 0;
  bool answered_ = false;
  std::optional<Clock::time_point> idleSince_;
  long long idleSwitches_ = 0;
};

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
  XTestInjector(DisplayConnection connection, bool xwayland)
      : connection_(std::move(connection)),
        display_(connection_.get()),
        borrowed_(kUnprovenReusePause),
        takenBack_(takeBackFromEndedCopies(display_)),
        keymap_(display_, [this] { return lentKeys(); }),
        xwayland_(xwayland) {
    if (keymap_.takeReloaded()) adoptSpares();
    createPresence();
    slices_.setSingleShot(true);
    QObject::connect(&slices_, &QTimer::timeout, &slices_, [this] { sendSlices(); });
  }

  ~XTestInjector() override {
    cancelTyping();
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
  }

  bool typing() const override { return !queue_.empty(); }

  void releaseAll() override {
    cancelTyping();
    ErrorTrap trap(display_);
    releaseHeld();
    trap.sync();
  }

  std::optional<InputFailure> typingFailure() const override {
    if (failure_.empty()) return std::nullopt;
    return InputFailure{InputFailure::Kind::TypingRefused, failure_};
  }

  InputFacts sessionNotice() const override {
    if (!xwayland_) return {};
    return {{InputFailure::Kind::XwaylandServer}};
  }

 private:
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
          fail("the X server refused a request");
          if (!callerHearsOfFailure && !queue_.empty()) tellFailure(queue_.front());
          // The locks and the group go back even so.
          if (!queue_.empty()) endTyping(queue_.front());
          trap.sync();
          queue_.clear();
          proof_.reset();
          wakeAt.reset();
        }
      }
    }
    if (!wakeAt) return;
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
      // A slot is wanted whose last key the client may not have read yet;
      // while typing waits for that, nothing of the plan is written.
      if (!proof_) {
        proof_.emplace(display_, now);
        typing.waitingSince = now;
      }
      if (proof_->check()) {
        handledUpTo_ = std::max(handledUpTo_, proof_->coversUpTo());
        proof_.reset();
        return lendKeycodes(typing, waitUntil);
      }
      if (!proof_->possible()) {
        if (now < batch.notBefore) {
          borrowed_.dropPlan();
          waitUntil = batch.notBefore;
          return Slice::WaitUntil;
        }
        proof_.reset();
      } else if (now - typing.waitingSince > kProofLimit) {
        proof_.reset();
        borrowed_.dropPlan();
        fail("the focused window has not handled its keys for " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kProofLimit).count()) +
             " seconds; the rest of the string was not typed");
        return Slice::Failed;
      } else {
        borrowed_.dropPlan();
        waitUntil = now + kProofPoll;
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
  bool fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
  }

  // A string that fails once the caller has gone on is named where a user
  // who started the program from a terminal sees it: each reason once.
  void tellFailure(const Typing& typing) {
    if (toldFailures_.size() >= 64) toldFailures_.clear();
    if (!toldFailures_.insert(failure_).second) return;
    std::fprintf(stderr, "vornic: could not type \"%s\": %s\n", typing.shown.c_str(), failure_.c_str());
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
  std::optional<HandledProof> proof_;
  Clock::time_point handledUpTo_{};  // every key sent until then is handled
  std::unique_ptr<QSocketNotifier> lateErrors_;  // the connection, once a request goes unanswered
};

}  // namespace

OrFailure<std::unique_ptr<InputInjector>> makeXTestInjector() {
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
  std::unique_ptr<InputInjector> injector = std::make_unique<XTestInjector>(std::move(display), xwayland);
  return injector;
}

}  // namespace vornic::platform
