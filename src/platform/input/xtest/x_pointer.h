#pragma once
// Where the pointer is on the root window and which buttons are down, in one
// request. For the .cpp files of this folder only: it brings in Xlib.
#include <X11/Xlib.h>

namespace vornic::platform {

struct RootPointer {
  int x = 0;
  int y = 0;
  unsigned int mask = 0;    // the buttons and modifiers down
  bool sameScreen = false;  // false where the pointer is on another screen
};

inline RootPointer queryRootPointer(Display* display) {
  Window root = 0;
  Window child = 0;
  int winX = 0;
  int winY = 0;
  RootPointer p;
  p.sameScreen = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &p.x, &p.y, &winX,
                               &winY, &p.mask) != False;
  return p;
}

}  // namespace vornic::platform
