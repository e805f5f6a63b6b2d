/*
 * Keeps a shared list of lent keycodes in one root window property and clears out entries whose
 * owner is gone. Each record is flattened to four longs for the property and parsed back on
 * reading. Both updaters read the whole list, change it and write it back under one server grab.
 * An owner counts as running while its window carries the mark property, so a copy must mark its
 * window before it records anything, or another copy may take its keycodes back.
 */
#include "platform/input/xtest/lent_keycode_record.h"

#include "platform/input/xtest/xkb_keymap.h"

// X11 headers last: their macros clash with names in ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/input/xtest/x_owned.h"

namespace vornic::platform {

namespace {

constexpr const char* kRecordProperty = "_VORNIC_LENT_KEYCODES";
constexpr const char* kCopyProperty = "_VORNIC_INJECTOR";

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::vector<long> readItems(Display* display, Window window, Atom property, bool* exists = nullptr) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  const int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data);
  // Frees Xlib's buffer on every return path; data starts as null, so a failed call leaves a known
  // value here.
  const XMemory<unsigned char> owned(data);
  // A missing property is still a successful request, but with type 0, so status alone would not
  // tell.
  if (exists) *exists = status == Success && type != 0;
  // Xlib hands over format 32 items as an array of long, even where long has 64 bits, hence the
  // cast below.
  if (status == Success && data && format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  return items;
}

void writeRecords(Display* display, Atom property, const std::vector<LentRecord>& records) {
  const Window root = DefaultRootWindow(display);
  if (records.empty()) {
    XDeleteProperty(display, root, property);
    return;
  }
  const std::vector<long> items = encodeLentRecords(records);
  XChangeProperty(display, root, property, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

// A window that still exists and carries the mark: its copy runs.
bool copyRuns(Display* display, std::uint32_t owner) {
  // Flushes out errors of earlier requests while the previous handler is still in place, so that
  // only errors from the lookup below are ignored. A window that is gone raises BadWindow, which
  // would otherwise reach that handler.
  XSync(display, False);
  const auto previous = XSetErrorHandler(ignoreErrors);
  bool marked = false;
  readItems(display, owner, XInternAtom(display, kCopyProperty, False), &marked);
  XSync(display, False);
  XSetErrorHandler(previous);
  return marked;
}

}  // namespace

std::vector<long> encodeLentRecords(const std::vector<LentRecord>& records) {
  std::vector<long> items;
  items.reserve(records.size() * 4);
  for (const LentRecord& r : records) {
    items.insert(items.end(), {static_cast<long>(r.owner), static_cast<long>(r.keycode), static_cast<long>(r.plain),
                               static_cast<long>(r.shifted)});
  }
  return items;
}

std::vector<LentRecord> decodeLentRecords(const std::vector<long>& items) {
  std::vector<LentRecord> records;
  for (std::size_t i = 0; i + 4 <= items.size(); i += 4) {
    // Skips the whole record, since the narrowing cast would turn 300 into keycode 44.
    if (items[i + 1] < 0 || items[i + 1] > 255) continue;
    records.push_back({static_cast<std::uint32_t>(items[i]), static_cast<std::uint8_t>(items[i + 1]),
                       static_cast<Keysym>(items[i + 2]), static_cast<Keysym>(items[i + 3])});
  }
  return records;
}

void markRunningCopy(_XDisplay* display, std::uint32_t window) {
  // Only the property's presence is tested, so the value carries no meaning.
  const long marked = 1;
  XChangeProperty(display, window, XInternAtom(display, kCopyProperty, False), XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&marked), 1);
}

void recordLent(_XDisplay* display, std::uint32_t owner, const LentList& lent) {
  const Atom property = XInternAtom(display, kRecordProperty, False);
  XGrabServer(display);
  std::vector<LentRecord> records;
  for (const LentRecord& r : decodeLentRecords(readItems(display, DefaultRootWindow(display), property))) {
    // Other owners' records pass through unchanged; with an empty lent this just removes the
    // owner's own.
    if (r.owner != owner) records.push_back(r);
  }
  for (const auto& [keycode, syms] : lent) records.push_back({owner, keycode, syms.first, syms.second});
  writeRecords(display, property, records);
  XUngrabServer(display);
}

int takeBackFromEndedCopies(_XDisplay* display) {
  const Atom property = XInternAtom(display, kRecordProperty, False);
  XGrabServer(display);
  const std::vector<LentRecord> records =
      decodeLentRecords(readItems(display, DefaultRootWindow(display), property));
  std::vector<LentRecord> kept;
  LentList ended;
  for (const LentRecord& r : records) {
    if (copyRuns(display, r.owner)) {
      kept.push_back(r);
    } else {
      ended.push_back({r.keycode, {r.plain, r.shifted}});
    }
  }
  int emptied = 0;
  KeySym empty = NoSymbol;
  // Keycodes that have since been given other keysyms are left alone, though their records go too.
  for (const std::uint8_t keycode : keycodesHolding(display, ended)) {
    XChangeKeyboardMapping(display, keycode, 1, &empty, 1);
    ++emptied;
  }
  if (kept.size() != records.size()) writeRecords(display, property, kept);
  XUngrabServer(display);
  // Sends the queued ungrab and waits until the server has handled the changes.
  XSync(display, False);
  return emptied;
}

}  // namespace vornic::platform
