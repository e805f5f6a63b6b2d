#include "platform/input/xtest/handled_proof.h"

#include <algorithm>
#include <string>

#include <unistd.h>

// X11 headers last: their macros clash with names in ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/input/xtest/x_error_trap.h"
#include "platform/input/xtest/x_owned.h"

namespace vornic::platform {

namespace {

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

}  // namespace

unsigned long focusedClientWindow(_XDisplay* display) {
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

HandledProof::HandledProof(_XDisplay* display, const std::vector<unsigned long>& windows, Clock::time_point began)
    : display_(display), began_(began) {
  protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  ping_ = XInternAtom(display_, "_NET_WM_PING", False);
  for (const unsigned long window : windows) {
    Receiver receiver;
    receiver.window = window;
    if (window == 0) {
      unprovable_ = true;
      continue;
    }
    // A window that has gone meanwhile reads nothing more: it counts as shown.
    ErrorTrap probe(display_);
    const bool ping = supportsPing(display_, window);
    const pid_t pid = ping ? 0 : localProcessOf(display_, window);
    if (!probe.sync()) continue;
    if (ping) {
      receiver.kind = Receiver::Kind::Ping;
    } else if (pid > 0) {
      receiver.kind = Receiver::Kind::Process;
      receiver.pid = pid;
    } else {
      unprovable_ = true;
      continue;
    }
    receivers_.push_back(receiver);
  }
  for (Receiver& receiver : receivers_) {
    if (receiver.kind == Receiver::Kind::Ping) sendPing(receiver);
  }
  XFlush(display_);
}

HandledProof::~HandledProof() {
  if (pinged_) XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
}

void HandledProof::sendPing(Receiver& receiver) {
  static long stamps = 0;
  receiver.stamp = ++stamps;
  if (!pinged_) {
    // The client answers on the root window, to whoever selected its structure
    // (Qt) or substructure (most others) events.
    XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask | SubstructureNotifyMask);
    pinged_ = true;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = receiver.window;
  event.xclient.message_type = protocols_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping_);
  event.xclient.data.l[1] = receiver.stamp;
  event.xclient.data.l[2] = static_cast<long>(receiver.window);
  XSendEvent(display_, receiver.window, False, NoEventMask, &event);
}

void HandledProof::readAnswers() {
  XEvent event;
  while (XCheckTypedWindowEvent(display_, DefaultRootWindow(display_), ClientMessage, &event)) {
    if (event.xclient.message_type != protocols_ || static_cast<Atom>(event.xclient.data.l[0]) != ping_) continue;
    for (Receiver& receiver : receivers_) {
      if (receiver.kind == Receiver::Kind::Ping && event.xclient.data.l[1] == receiver.stamp) {
        receiver.kind = Receiver::Kind::Done;
      }
    }
  }
}

bool HandledProof::check() {
  const bool anyPing = std::any_of(receivers_.begin(), receivers_.end(),
                                   [](const Receiver& r) { return r.kind == Receiver::Kind::Ping; });
  const bool anyProcess = std::any_of(receivers_.begin(), receivers_.end(),
                                      [](const Receiver& r) { return r.kind == Receiver::Kind::Process; });
  if (anyProcess) {
    // The second round trip ends after the server has passed the first one's
    // events on to every client.
    XSync(display_, False);
    XSync(display_, False);
  }
  if (anyPing) readAnswers();
  stopped_ = false;
  const auto now = Clock::now();
  bool all = true;
  for (Receiver& receiver : receivers_) {
    if (receiver.kind == Receiver::Kind::Process) {
      const ProcessLook look = lookAtProcess(receiver.pid);
      stopped_ = stopped_ || look.stopped;
      if (look.gone || receiver.idle.look(look.waitsForInput, look.switches, now)) {
        receiver.kind = Receiver::Kind::Done;
      }
    }
    all = all && receiver.kind == Receiver::Kind::Done;
  }
  return all;
}

}  // namespace vornic::platform
