#pragma once
// Writing requests to the X server without reading. For the .cpp files of this
// folder only: it brings in Xlib.
#include <X11/Xlib.h>

namespace vornic::platform {

// Writes the requests queued so far, as XFlush does, without reading what the
// server has sent meanwhile (XFlush reads the socket twice more): for a caller
// that reads it when it has something.
void sendRequests(Display* display);

}  // namespace vornic::platform
