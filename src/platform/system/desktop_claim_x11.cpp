/*
 * Decides over one X connection whether this process takes a selection or finds another window
 * holding it. claim() labels a window of its own, then checks and takes the selection under a
 * server grab. On success the open connection passes to the returned object, whose lifetime then
 * keeps both window and selection. Otherwise the labels are read off the other window and the
 * connection is closed. Both outcomes swap Xlib's process-wide error handler for the duration and
 * put the earlier one back.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/desktop_claim.h"

// X11 headers last: their macros clash with names in ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vornic::platform {

namespace {

// One per X server: its screens are one desktop.
constexpr const char* kSelection = "_VORNIC_RUNNING";
constexpr const char* kSocketProperty = "_VORNIC_ARGUMENTS_SOCKET";
// Not _NET_WM_PID and WM_CLIENT_MACHINE: tools that look for a program's
// windows by those would find this one, which is never shown.
constexpr const char* kPidProperty = "_VORNIC_PID";
constexpr const char* kHostProperty = "_VORNIC_HOST";

// Errors about the owner's window (gone between two requests) are answers, not faults.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Yields an empty string when the window is gone, the property is unset or its format is not 8, so
// callers cannot tell these apart.
std::string stringProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes; anything longer is cut
  // there.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), items);
  }
  // Xlib may hand back a buffer even when the format check fails, so it is freed outside that
  // branch.
  if (data) XFree(data);
  return text;
}

pid_t pidProperty(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, kPidProperty, False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &items, &after, &data) == Success &&
      data && format == 32 && items == 1) {
    // Xlib returns format 32 items as C longs, even where a long has 64 bits, hence the cast
    // through long rather than a 32-bit type.
    pid = static_cast<pid_t>(*reinterpret_cast<const long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// Owns the connection: closing it destroys the window made in claim() and so gives up the
// selection. Copying is deleted because two owners would close it twice.
class X11DesktopClaim final : public DesktopClaim {
 public:
  explicit X11DesktopClaim(Display* display) : display_(display) {}
  ~X11DesktopClaim() override { XCloseDisplay(display_); }
  X11DesktopClaim(const X11DesktopClaim&) = delete;
  X11DesktopClaim& operator=(const X11DesktopClaim&) = delete;

  int fd() const override { return ConnectionNumber(display_); }

  void handleEvents() override {
    // A requestor may be gone by the time it is answered.
    const auto previous = XSetErrorHandler(ignoreError);
    // Events may already sit in Xlib's queue, where the descriptor no longer signals them, so the
    // loop runs until none are pending. Those other than requests are dropped.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != SelectionRequest) continue;
      XSelectionEvent refusal{};
      refusal.type = SelectionNotify;
      refusal.display = display_;
      refusal.requestor = event.xselectionrequest.requestor;
      refusal.selection = event.xselectionrequest.selection;
      refusal.target = event.xselectionrequest.target;
      // A property of None is how a selection owner says no; the other fields echo the request so
      // that the requestor can match the reply.
      refusal.property = None;
      refusal.time = event.xselectionrequest.time;
      XSendEvent(display_, refusal.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&refusal));
    }
    // Errors arrive asynchronously; this round trip brings in those from the replies while
    // ignoreError is still installed.
    XSync(display_, False);
    XSetErrorHandler(previous);
  }

 private:
  Display* display_;
};

}  // namespace

std::string thisHost() {
  // The last byte is never offered to gethostname, so the name stays terminated even if it is
  // truncated.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

DesktopClaim::Result DesktopClaim::claim(const std::string& socketPath) {
  Result result;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    result.failure = DesktopClaimFailure::NoXServer;
    return result;
  }
  const auto previous = XSetErrorHandler(ignoreError);
  const Window root = DefaultRootWindow(display);
  const Atom selection = XInternAtom(display, kSelection, False);
  const Atom socketProperty = XInternAtom(display, kSocketProperty, False);

  // Named before it may own anything, so that a later copy never finds an owner
  // that says nothing.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  // An InputOnly window must have depth 0 and border width 0, or the server rejects it.
  const Window window = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                      CWOverrideRedirect, &attributes);
  XChangeProperty(display, window, socketProperty, XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(socketPath.data()), static_cast<int>(socketPath.size()));
  // Widened because Xlib reads format 32 data as an array of longs: process 4321 goes in as one
  // long and pidProperty gets one item, 4321, back.
  const long pid = static_cast<long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, kPidProperty, False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const std::string host = thisHost();
  XChangeProperty(display, window, XInternAtom(display, kHostProperty, False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(host.data()), static_cast<int>(host.size()));

  // Looked at and taken in one go: of copies starting at once, one owns it.
  XGrabServer(display);
  Window owner = XGetSelectionOwner(display, selection);
  if (owner == None) {
    XSetSelectionOwner(display, selection, window, CurrentTime);
    // Setting the selection reports no result, so the server is asked again who owns it.
    owner = XGetSelectionOwner(display, selection);
  }
  XUngrabServer(display);
  // Sends the buffered ungrab at once; until it arrives, other clients' requests stay blocked.
  XSync(display, False);

  if (owner == window) {
    XSetErrorHandler(previous);
    result.claimed = std::make_unique<X11DesktopClaim>(display);
    return result;
  }
  Owner found;
  found.socketPath = stringProperty(display, owner, socketProperty);
  found.pid = pidProperty(display, owner);
  found.host = stringProperty(display, owner, XInternAtom(display, kHostProperty, False));
  result.owner = std::move(found);
  // Closing comes before the handler is restored, since it also processes errors still
  // outstanding.
  XCloseDisplay(display);
  XSetErrorHandler(previous);
  return result;
}

}  // namespace vornic::platform
