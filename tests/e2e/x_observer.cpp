// X11 stays in this file: its macros clash with Qt's and GoogleTest's names.
#include <QWidget>

#include "e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace vornic::testing {

namespace {
// The connection is passed around as an untyped pointer, so each Xlib call gets its Display
// through this cast.
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

// A null display name makes Xlib take the server from DISPLAY. A failed connection leaves display_
// null, which the destructor tests for; the other methods need an open one.
XObserver::XObserver() : display_(XOpenDisplay(nullptr)) {}

namespace {
// Windows of other programs may vanish while we look at them: a request about
// one then fails quietly instead of ending the test process.
class IgnoringXErrors {
 public:
  // X errors arrive asynchronously and the handler is process-wide. Syncing first delivers errors
  // from earlier requests to the handler they belong to, before ignore replaces it.
  explicit IgnoringXErrors(void* display) : display_(static_cast<Display*>(display)) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(&ignore);
  }
  ~IgnoringXErrors() {
    // Waits until errors from requests made during this object's life have come in. Restored
    // sooner, the previous handler would get them, and Xlib's default one ends the process.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  // A copy would put the previous handler back twice, the first time too early.
  IgnoringXErrors(const IgnoringXErrors&) = delete;
  IgnoringXErrors& operator=(const IgnoringXErrors&) = delete;

 private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  Display* display_;
  XErrorHandler previous_ = nullptr;
};
}  // namespace

XObserver::~XObserver() {
  if (!display_) return;
  // The window has to go while the connection is still open.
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

// Packs X's mask into bits of its own: button 1 gives 1, button 2 gives 2, button 3 gives 4.
// Buttons 1 and 3 held together read 5.
unsigned XObserver::buttons() const {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(dpy(display_), DefaultRootWindow(dpy(display_)), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button2Mask) ? 2u : 0u) |
         ((mask & Button3Mask) ? 4u : 0u);
}

void XObserver::warp(int x, int y) {
  // With the root as destination, x and y are absolute; no source window means the move is
  // unconditional.
  XWarpPointer(dpy(display_), None, DefaultRootWindow(dpy(display_)), 0, 0, 0, 0, x, y);
  // Returns once the server has carried out the move. False keeps queued events, which
  // caughtButtons() still has to count.
  XSync(dpy(display_), False);
}

void XObserver::focus(const QWidget& window) {
  // The server refuses focus to a window that is not viewable, and no error trap is set here, so
  // the window must be on screen first.
  XSetInputFocus(dpy(display_), static_cast<Window>(window.winId()), RevertToParent, CurrentTime);
  XSync(dpy(display_), False);
}

namespace {
// One property as raw 32-bit items (Xlib hands format-32 data as longs).
struct RawProperty {
  Atom type = None;
  // Stays empty for 8-bit and 16-bit properties, which still count as present.
  std::vector<long> items;
};

std::optional<RawProperty> readProperty(Display* d, Window w, const char* name) {
  const Atom property = XInternAtom(d, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so at most 1024 items are read.
  if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success) {
    return std::nullopt;
  }
  // A missing property is still a Success; only the type None tells it apart from an empty one.
  if (type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  RawProperty out;
  out.type = type;
  if (format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.items.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

// Gives an empty string for a missing property as well as for one that is not 8-bit. The limit of
// 4096 units is 16384 bytes.
std::string textProperty(Display* d, Window w, const char* name) {
  const Atom property = XInternAtom(d, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

// Depth first, a window before its children; 0 means no match. The title is fetched only once the
// process id fits, which spares a round trip for most windows.
Window searchTree(Display* d, Window w, qint64 pid, const std::string& title) {
  if (const auto p = readProperty(d, w, "_NET_WM_PID");
      p && !p->items.empty() && p->items[0] == pid && textProperty(d, w, "WM_NAME") == title) {
    return w;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  // A window that vanished during the walk ends only its own branch; the caller's loop goes on
  // with the siblings.
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = searchTree(d, children[i], pid, title);
  if (children) XFree(children);
  return found;
}
}  // namespace

XObserver::WindowId XObserver::findWindow(qint64 pid, const std::string& title) const {
  const IgnoringXErrors trap(display_);
  return searchTree(dpy(display_), DefaultRootWindow(dpy(display_)), pid, title);
}

// No value means the property is absent, while an empty list means it is there without 32-bit
// items.
std::optional<std::vector<std::string>> XObserver::atoms(WindowId w, const char* property) const {
  const IgnoringXErrors trap(display_);
  const auto p = readProperty(dpy(display_), w, property);
  if (!p) return std::nullopt;
  std::vector<std::string> names;
  for (long a : p->items) {
    char* name = XGetAtomName(dpy(display_), static_cast<Atom>(a));
    // An atom without a name becomes an empty string, so the names stay in step with the items.
    names.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  return names;
}

std::optional<std::vector<long>> XObserver::values(WindowId w, const char* property) const {
  const IgnoringXErrors trap(display_);
  const auto p = readProperty(dpy(display_), w, property);
  if (!p) return std::nullopt;
  return p->items;
}

bool XObserver::hasProperty(WindowId w, const char* property) const {
  const IgnoringXErrors trap(display_);
  return readProperty(dpy(display_), w, property).has_value();
}

bool XObserver::viewable(WindowId w) const {
  const IgnoringXErrors trap(display_);
  XWindowAttributes attributes{};
  // IsViewable needs the ancestors mapped too, so a mapped window inside an unmapped frame does
  // not count.
  return XGetWindowAttributes(dpy(display_), w, &attributes) && attributes.map_state == IsViewable;
}

XObserver::WindowId XObserver::root() const { return DefaultRootWindow(dpy(display_)); }

std::vector<std::string> XObserver::propertyNames(WindowId w) const {
  const IgnoringXErrors trap(display_);
  int n = 0;
  Atom* list = XListProperties(dpy(display_), w, &n);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char* name = XGetAtomName(dpy(display_), list[i]);
    names.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  if (list) XFree(list);
  return names;
}

void XObserver::deleteProperty(WindowId w, const std::string& property) {
  XDeleteProperty(dpy(display_), w, XInternAtom(dpy(display_), property.c_str(), False));
  XSync(dpy(display_), False);
}

QRect XObserver::clientGeometry(WindowId w) const {
  const IgnoringXErrors trap(display_);
  Window root = 0, child = 0;
  int x = 0, y = 0, rx = 0, ry = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(dpy(display_), w, &root, &x, &y, &width, &height, &border, &depth);
  // XGetGeometry's position is relative to the parent, which may be a window manager's frame.
  // Translating the window's own corner gives root coordinates: at (1, 20) in a borderless frame
  // at (100, 50), it is (101, 70).
  XTranslateCoordinates(dpy(display_), w, root, 0, 0, &rx, &ry, &child);
  return {rx, ry, static_cast<int>(width), static_cast<int>(height)};
}

std::pair<QSize, QSize> XObserver::sizeLimits(WindowId w) const {
  const IgnoringXErrors trap(display_);
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(dpy(display_), w, &hints, &supplied)) return {};
  // A limit whose flag is not set stays an invalid QSize, distinct from a real size. Equal limits
  // mean a fixed size.
  QSize least, most;
  if (hints.flags & PMinSize) least = QSize(hints.min_width, hints.min_height);
  if (hints.flags & PMaxSize) most = QSize(hints.max_width, hints.max_height);
  return {least, most};
}

void XObserver::click(QPoint at) {
  Display* d = dpy(display_);
  // XTest events pass through the server like real input, so the window under the pointer gets
  // them. The motion must come first, as a press lands wherever the pointer is.
  XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

std::optional<std::string> XObserver::resources() const {
  Display* d = dpy(display_);
  // Used only to tell an absent property from an empty text; the text itself is 8-bit and gives no
  // items here.
  if (!readProperty(d, DefaultRootWindow(d), "RESOURCE_MANAGER")) return std::nullopt;
  return textProperty(d, DefaultRootWindow(d), "RESOURCE_MANAGER");
}

// Takes what resources() returns, so a saved state can be put back: no value deletes the property,
// an empty text keeps it present.
void XObserver::setResources(const std::optional<std::string>& text) {
  Display* d = dpy(display_);
  const Atom property = XInternAtom(d, "RESOURCE_MANAGER", False);
  if (text) {
    XChangeProperty(d, DefaultRootWindow(d), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
  } else {
    XDeleteProperty(d, DefaultRootWindow(d), property);
  }
  XSync(d, False);
}

void XObserver::catchButtons(int x, int y, int width, int height) {
  Display* d = dpy(display_);
  XSetWindowAttributes attributes{};
  // Keeps a window manager from framing or moving the window, so it covers exactly the given area.
  attributes.override_redirect = True;
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
  // An InputOnly window is invisible but takes the button events; X requires its depth and border
  // to be 0.
  catcher_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, CopyFromParent, InputOnly, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(d, catcher_);
  XSync(d, False);
  caught_ = {};
}

// Returns totals since catchButtons(), not since the last call. The sync brings in events the
// server has already sent, and the loop stops when the queue is empty, so it never blocks.
XObserver::ButtonCounts XObserver::caughtButtons() {
  Display* d = dpy(display_);
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == ButtonPress) ++caught_.presses;
    // X reports a wheel notch as a press and release of button 4 or 5, so it counts among the
    // presses too: one left click and one notch up give presses 2, wheelUp 1, releases 2.
    if (event.type == ButtonPress && event.xbutton.button == Button4) ++caught_.wheelUp;
    if (event.type == ButtonPress && event.xbutton.button == Button5) ++caught_.wheelDown;
    if (event.type == ButtonRelease) ++caught_.releases;
  }
  return caught_;
}

}  // namespace vornic::testing
