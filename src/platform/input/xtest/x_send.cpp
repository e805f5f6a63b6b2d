#include "platform/input/xtest/x_send.h"

// Xlib's own header for extensions: its min and max macros stay in this file.
#include <X11/Xlibint.h>

namespace vornic::platform {

void sendRequests(Display* display) {
  LockDisplay(display);
  _XSend(display, nullptr, 0);
  UnlockDisplay(display);
}

}  // namespace vornic::platform
