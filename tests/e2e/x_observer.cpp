// X11 stays in this file: its macros clash with Qt's and GoogleTest's names.
#include <QWidget>

#include "e2e_support.h"

#include <X11/Xlib.h>

namespace vornic::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

XObserver::XObserver() : display_(XOpenDisplay(nullptr)) {}

XObserver::~XObserver() {
  if (!display_) return;
  if (catcher_) XDestroyWindow(dpy(display_), catcher_);
  XCloseDisplay(dpy(display_));
}

QPoint XObserver::pointer() const {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(dpy(display_), DefaultRootWindow(dpy(display_)), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return {rx, ry};
}

unsigned XObserver::buttons() const {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(dpy(display_), DefaultRootWindow(dpy(display_)), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button2Mask) ? 2u : 0u) |
         ((mask & Button3Mask) ? 4u : 0u);
}

void XObserver::warp(int x, int y) {
  XWarpPointer(dpy(display_), None, DefaultRootWindow(dpy(display_)), 0, 0, 0, 0, x, y);
  XSync(dpy(display_), False);
}

void XObserver::focus(const QWidget& window) {
  XSetInputFocus(dpy(display_), static_cast<Window>(window.winId()), RevertToParent, CurrentTime);
  XSync(dpy(display_), False);
}

void XObserver::catchButtons(int x, int y, int width, int height) {
  Display* d = dpy(display_);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
  catcher_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, CopyFromParent, InputOnly, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(d, catcher_);
  XSync(d, False);
  caught_ = {};
}

XObserver::ButtonCounts XObserver::caughtButtons() {
  Display* d = dpy(display_);
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == ButtonPress) ++caught_.presses;
    if (event.type == ButtonRelease) ++caught_.releases;
  }
  return caught_;
}

}  // namespace vornic::testing
