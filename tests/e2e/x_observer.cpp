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
  if (display_) XCloseDisplay(dpy(display_));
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

}  // namespace vornic::testing
