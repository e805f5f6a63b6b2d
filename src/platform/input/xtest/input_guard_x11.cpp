// The guard process's side: its own X connection, opened only once the program
// says that it injects through XTest.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/guard_ledger.h"
#include "platform/input/input_guard.h"
#include "platform/input/xtest/lent_keycode_record.h"
#include "platform/input/xtest/xkb_keymap.h"

// X11 headers last: their macros clash with names in ours.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/input/xtest/x_pointer.h"

namespace vornic::platform {

namespace {

// How long the guard waits for the server to drop the dead program's
// connection (and with it run what the program sent last) before it undoes
// what is left anyway.
constexpr std::chrono::milliseconds kServerCatchUp{1000};

// Where each guard notes on the root window what its program holds, named after
// the program's presence window and pid. The presence window carries the
// record's name too: a window of that number without it is another client's
// (X hands out the numbers of ended clients again), and the copy that wrote
// the record has ended. A later copy lets go of what such a record lists.
constexpr const char* kHeldRecordPrefix = "_VORNIC_HELD_BY_";
constexpr const char* kHeldRecordMark = "_VORNIC_HELD_RECORD";
// What a starting guard reads of ended copies' records, whoever wrote them.
constexpr int kMostRecordsRead = 64;
constexpr long kMostRecordItems = 512;

Window watched = 0;
bool windowGone = false;

int noteError(Display*, XErrorEvent* event) {
  if (event->error_code == BadWindow && event->resourceid == watched) windowGone = true;
  return 0;
}

// The server went away: nothing is held any more.
int endWithServer(Display*) { ::_exit(0); }

void keepOnlyOwnDescriptors(int fd) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
  }
  // Whatever else the program had open (its terminal's pipes, sockets) must
  // not be kept open by the guard.
  if (fd > 3) ::close_range(3, static_cast<unsigned>(fd - 1), 0);
  ::close_range(static_cast<unsigned>(fd + 1), ~0u, 0);
}

void handleEvents(Display* display, Window presence) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == presence) windowGone = true;
  }
}

// Waits until the server has closed the program's connection: its last
// requests are handled by then, so nothing it sent can land after the undo.
void waitForServerToDropProgram(Display* display, Window presence) {
  const auto deadline = std::chrono::steady_clock::now() + kServerCatchUp;
  XSync(display, False);
  handleEvents(display, presence);
  while (!windowGone) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd x{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&x, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    handleEvents(display, presence);
  }
}

void undoWhatIsLeft(Display* display, const GuardLedger& ledger) {
  char keymap[32] = {};
  XQueryKeymap(display, keymap);
  std::bitset<256> keysDown;
  for (int i = 0; i < 256; ++i) keysDown[static_cast<std::size_t>(i)] = (keymap[i / 8] >> (i % 8)) & 1;
  const unsigned int mask = queryRootPointer(display).mask;
  std::bitset<256> buttonsDown;
  for (unsigned button = 1; button <= 5; ++button) buttonsDown[button] = (mask & (Button1Mask << (button - 1))) != 0;

  const GuardLedger::Undo undo = ledger.undo(keysDown, buttonsDown);
  for (const std::uint8_t keycode : undo.keys) XTestFakeKeyEvent(display, keycode, False, CurrentTime);
  for (const std::uint8_t button : undo.buttons) XTestFakeButtonEvent(display, button, False, CurrentTime);
  // After the keys: a modifier the string held goes before its lock is put back.
  if (undo.locks) {
    XkbLockModifiers(display, XkbUseCoreKbd, undo.locks->modifiers, undo.locks->locked);
    XkbLockGroup(display, XkbUseCoreKbd, undo.locks->group);
  }

  std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>> candidates;
  for (const auto& restore : undo.keycodes) {
    for (const auto& ours : restore.ours) candidates.emplace_back(restore.keycode, ours);
  }
  const std::vector<std::uint8_t> holding = keycodesHolding(display, candidates);
  for (const auto& restore : undo.keycodes) {
    if (std::find(holding.begin(), holding.end(), restore.keycode) == holding.end()) continue;
    if (restore.before == std::pair<Keysym, Keysym>{}) {
      KeySym empty = NoSymbol;
      XChangeKeyboardMapping(display, restore.keycode, 1, &empty, 1);
    } else {
      KeySym syms[2] = {restore.before.first, restore.before.second};
      XChangeKeyboardMapping(display, restore.keycode, 2, syms, 1);
    }
  }
  // The marks of what the program lent go with it: a later copy need not look.
  if (const auto presence = ledger.presenceWindow()) recordLent(display, *presence, {});
  XSync(display, False);
}

std::string heldRecordName(Window presence, std::uint32_t program) {
  char name[64];
  std::snprintf(name, sizeof name, "%s0x%lx_%u", kHeldRecordPrefix, static_cast<unsigned long>(presence), program);
  return name;
}

// The record of what the program holds now, written when it changes.
class HeldRecordWriter {
 public:
  HeldRecordWriter(Display* display, Window presence, std::uint32_t program)
      : display_(display), name_(XInternAtom(display, heldRecordName(presence, program).c_str(), False)) {
    const long mark = static_cast<long>(name_);
    XChangeProperty(display, presence, XInternAtom(display, kHeldRecordMark, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mark), 1);
  }

  void write(const GuardLedger& ledger) {
    const std::vector<std::uint32_t> held = ledger.cleanEnd() ? std::vector<std::uint32_t>{} : ledger.heldRecord();
    if (held == written_) return;
    written_ = held;
    if (held.empty()) {
      XDeleteProperty(display_, DefaultRootWindow(display_), name_);
    } else {
      const std::vector<long> items(held.begin(), held.end());
      XChangeProperty(display_, DefaultRootWindow(display_), name_, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }
    XFlush(display_);
  }
  void remove() {
    XDeleteProperty(display_, DefaultRootWindow(display_), name_);
    written_.clear();
  }

 private:
  Display* display_;
  Atom name_;
  std::vector<std::uint32_t> written_;
};

// True when window exists and names record as its own.
bool recordOfRunningCopy(Display* display, unsigned long window, Atom record) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, XInternAtom(display, kHeldRecordMark, False), 0, 1, False,
                                       XA_ATOM, &type, &format, &items, &after, &data) == Success;
  const bool ours = read && type == XA_ATOM && format == 32 && items == 1 && data &&
                    static_cast<Atom>(*reinterpret_cast<const long*>(data)) == record;
  if (data) XFree(data);
  return ours;
}

// Lets go of what ended copies' records say they held, where the server still
// shows it down, and removes those records. A record of a copy whose presence
// window still exists is a running copy's and stays.
void releaseWhatEndedCopiesHeld(Display* display) {
  const Window root = DefaultRootWindow(display);
  int count = 0;
  Atom* properties = XListProperties(display, root, &count);
  if (!properties) return;
  std::vector<char*> names(static_cast<std::size_t>(count), nullptr);
  if (count == 0 || !XGetAtomNames(display, properties, count, names.data())) {
    XFree(properties);
    return;
  }
  char keymap[32] = {};
  XQueryKeymap(display, keymap);
  const unsigned int buttonMask = queryRootPointer(display).mask;
  const std::size_t prefixLength = std::strlen(kHeldRecordPrefix);
  int read = 0;
  for (int i = 0; i < count; ++i) {
    const char* name = names[static_cast<std::size_t>(i)];
    if (!name || std::strncmp(name, kHeldRecordPrefix, prefixLength) != 0 || read >= kMostRecordsRead) continue;
    ++read;
    char* end = nullptr;
    const unsigned long window = std::strtoul(name + prefixLength, &end, 16);
    if (!end || *end != '_' || window == 0 || recordOfRunningCopy(display, window, properties[i])) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom record = properties[i];
    if (XGetWindowProperty(display, root, record, 0, kMostRecordItems, True, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && data) {
      const auto* longs = reinterpret_cast<const long*>(data);
      const std::vector<std::uint32_t> values(longs, longs + items);
      const HeldRecord held = readHeldRecord(values.data(), values.size());
      for (const std::uint8_t keycode : held.keys) {
        if ((keymap[keycode / 8] >> (keycode % 8)) & 1) XTestFakeKeyEvent(display, keycode, False, CurrentTime);
      }
      for (const std::uint8_t button : held.buttons) {
        if (buttonMask & (Button1Mask << (button - 1))) XTestFakeButtonEvent(display, button, False, CurrentTime);
      }
    }
    if (data) XFree(data);
    XDeleteProperty(display, root, record);
  }
  for (char* name : names) {
    if (name) XFree(name);
  }
  XFree(properties);
  XSync(display, False);
}

}  // namespace

void runInputGuard(int fd) {
  keepOnlyOwnDescriptors(fd);
  // A stop request for the program's terminal or process group is not for the
  // guard: it ends with the program.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) ::signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Out of the program's process group and session (where it was started
  // without a session of its own).
  ::setsid();
  ::prctl(PR_SET_NAME, kInputGuardName, 0, 0, 0);
  XSetErrorHandler(noteError);
  XSetIOErrorHandler(endWithServer);

  GuardLedger ledger;
  Display* display = nullptr;
  Window presence = 0;
  std::optional<HeldRecordWriter> record;
  std::vector<char> pending;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
    if (::poll(fds, display ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (display && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) handleEvents(display, presence);
    if (fds[0].revents == 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the program has gone
    pending.insert(pending.end(), buffer, buffer + got);
    std::size_t used = 0;
    for (; pending.size() - used >= sizeof(GuardMessage); used += sizeof(GuardMessage)) {
      GuardMessage message;
      std::memcpy(&message, pending.data() + used, sizeof message);
      ledger.apply(message);
      if (message.kind == GuardMessage::Kind::Presence && !display) {
        display = XOpenDisplay(nullptr);
        if (!display) ::_exit(0);  // no server to guard
        presence = message.value;
        watched = presence;
        windowGone = false;
        XSelectInput(display, presence, StructureNotifyMask);
        XSync(display, False);
        releaseWhatEndedCopiesHeld(display);
        record.emplace(display, presence, ledger.program());
      }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (record) record->write(ledger);
  }
  if (display && !ledger.cleanEnd()) {
    waitForServerToDropProgram(display, presence);
    undoWhatIsLeft(display, ledger);
  }
  if (record) record->remove();
  if (display) XSync(display, False);
  ::_exit(0);
}

}  // namespace vornic::platform
