/*
 * Talks to the X server over one connection, opened in the constructor, closed in the destructor
 * and cast back from a void pointer by dpy at each use. The waits and the drains share that
 * connection's single event queue: they take events off in order and drop what does not match, so
 * a wait for a window also swallows key presses. Events arrive only once selected, so
 * watchTopLevelMaps has to come before waitForWindowOf, and focusKeySink before waitForKeyPress.
 */
#include "x_client.h"

#include <sys/select.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vornic::bench {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

bool ownedBy(Display* display, Window window, pid_t pid) {
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type,
                                        &format, &count, &after, &data);
  bool owned = false;
  if (status == Success && data && format == 32 && count == 1) {
    // Xlib returns format 32 items as C longs, 8 bytes each on 64-bit Linux, so the value is read
    // as an unsigned long and then narrowed.
    owned = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  }
  if (data) XFree(data);
  return owned;
}
}  // namespace

void initXThreads() { XInitThreads(); }

XClient::XClient() : display_(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
  if (display_) XCloseDisplay(dpy(display_));
}

XClient::Pointer XClient::pointer() const {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(dpy(display_), DefaultRootWindow(dpy(display_)), &root, &child, &rx, &ry, &wx, &wy,
                &mask);
  // X keeps these buttons in higher mask bits; they are repacked from bit 0, so left and right
  // held together give 1 | 4 = 5.
  const unsigned buttons = ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button2Mask) ? 2u : 0u) |
                           ((mask & Button3Mask) ? 4u : 0u);
  return {rx, ry, buttons};
}

void XClient::warp(int x, int y) {
  XWarpPointer(dpy(display_), None, DefaultRootWindow(dpy(display_)), 0, 0, 0, 0, x, y);
  XSync(dpy(display_), False);
}

void XClient::watchTopLevelMaps() {
  XSelectInput(dpy(display_), DefaultRootWindow(dpy(display_)), SubstructureNotifyMask);
  // Once this returns the server has handled the selection, and earlier notices are in the queue
  // for the loop below to discard.
  XSync(dpy(display_), False);
  // Maps from before this call are not the ones awaited.
  while (XPending(dpy(display_)) > 0) {
    XEvent event;
    XNextEvent(dpy(display_), &event);
  }
}

namespace {
// Reads events until one matches or the deadline passes, sleeping in short slices
// on the connection meanwhile; the time is taken as the matching event is read.
template <typename Matches>
bool awaitEvent(Display* d, std::chrono::steady_clock::time_point deadline, long sliceMicroseconds,
                Matches matches, std::chrono::steady_clock::time_point& at) {
  const int fd = ConnectionNumber(d);
  for (;;) {
    // The queue is emptied before the deadline is looked at, so an event already waiting is still
    // found after the deadline has passed.
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      // Taken before matches runs, because ownedBy makes a round trip to the server that would
      // otherwise count as part of the delay.
      const auto seen = std::chrono::steady_clock::now();
      if (matches(event)) {
        at = seen;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // Built anew each round, since select on Linux overwrites it with the time left. A slice of
    // 2000 can overrun the deadline by about 2 ms.
    timeval timeout{0, sliceMicroseconds};
    select(fd + 1, &readable, nullptr, nullptr, &timeout);
  }
}
}  // namespace

bool XClient::waitForWindowOf(pid_t pid, std::chrono::steady_clock::time_point deadline,
                              std::chrono::steady_clock::time_point& mappedAt) {
  Display* d = dpy(display_);
  return awaitEvent(
      d, deadline, 2000,
      [&](const XEvent& event) { return event.type == MapNotify && ownedBy(d, event.xmap.window, pid); },
      mappedAt);
}

void XClient::focus(unsigned long window) {
  Display* d = dpy(display_);
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  XSync(d, False);
}

bool XClient::focusKeySink() {
  Display* d = dpy(display_);
  if (sink_ == 0) {
    sink_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
    XSelectInput(d, sink_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, sink_);
    for (;;) {  // focus needs a viewable window
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == MapNotify && event.xmap.window == sink_) break;
    }
  }
  XSetInputFocus(d, sink_, RevertToParent, CurrentTime);
  XSync(d, False);
  // Key presses from before the focus change would otherwise satisfy the next waitForKeyPress at
  // once.
  drainKeys();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == sink_;
}

bool XClient::waitForKeyPress(std::chrono::steady_clock::time_point deadline,
                              std::chrono::steady_clock::time_point& pressedAt) {
  return awaitEvent(
      dpy(display_), deadline, 1000, [](const XEvent& event) { return event.type == KeyPress; }, pressedAt);
}

int XClient::drainKeys() {
  Display* d = dpy(display_);
  // Brings in the events the server has already sent, so they are counted now and not left for a
  // later wait.
  XSync(d, False);
  int presses = 0;
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == KeyPress) ++presses;
  }
  return presses;
}

}  // namespace vornic::bench
