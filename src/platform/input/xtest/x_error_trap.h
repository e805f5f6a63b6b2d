#pragma once
// A trap for the X errors of one operation. For the .cpp files of this folder
// only: it brings in Xlib.
#include <X11/Xlib.h>

namespace vornic::platform {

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

}  // namespace vornic::platform
