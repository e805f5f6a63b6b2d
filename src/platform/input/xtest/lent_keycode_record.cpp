/*
 * Keeps the list of lent keycodes in one root window property and empties the keycodes that ended
 * copies left behind. A copy first marks its own window through markRunningCopy and then writes
 * its entries with recordLent. takeBackFromEndedCopies reads the same list, asks copyRuns which
 * owners still carry that mark, and treats the rest as ended. An owner recorded without a mark
 * would therefore lose its keycodes to the next copy that looks. Since the copies share the
 * property, both functions that rewrite it read and write it under one server grab.
 */
#include "platform/input/xtest/lent_keycode_record.h"

#include "platform/input/xtest/xkb_keymap.h"

#include <bitset>
#include <cstring>
#include <optional>
#include <string>

#include <xkbcommon/xkbcommon.h>

// X11 headers last: their macros clash with names in ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/input/xtest/x_owned.h"

namespace vornic::platform {

namespace {

constexpr const char* kRecordProperty = "_VORNIC_LENT_KEYCODES";
constexpr const char* kCopyProperty = "_VORNIC_INJECTOR";

// Xlib's default handler ends the process on a protocol error, and looking up a window that is
// already destroyed raises one.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// longest: how many 32-bit items at most; more says whether there were more.
std::vector<long> readItems(Display* display, Window window, Atom property, bool* exists = nullptr,
                            long longest = 1 << 16, bool* more = nullptr) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  const int status = XGetWindowProperty(display, window, property, 0, longest, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data);
  const XMemory<unsigned char> owned(data);
  // Asking for a property that is not there also succeeds, with type None (0), so the status alone
  // cannot tell.
  if (exists) *exists = status == Success && type != 0;
  if (more) *more = status == Success && after > 0;
  if (status == Success && data && format == 32) {
    // Xlib hands out 32-bit items as an array of long, even where long has 64 bits, so a cast to a
    // 32-bit type would read half items.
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

std::vector<LentRecord> readRecords(Display* display, Atom property, bool* more = nullptr) {
  return decodeLentRecords(
      readItems(display, DefaultRootWindow(display), property, nullptr, kMostRecordsRead * 4, more));
}

// A window that still exists and carries the mark: its copy runs.
bool copyRuns(Display* display, std::uint32_t owner) {
  // Errors of requests queued earlier arrive here and still reach the previous handler instead of
  // being swallowed.
  XSync(display, False);
  const auto previous = XSetErrorHandler(ignoreErrors);
  bool marked = false;
  // One item is enough, since only the property's existence counts. If the window is gone the read
  // fails and marked stays false.
  readItems(display, owner, XInternAtom(display, kCopyProperty, False), &marked, 1);
  XSync(display, False);
  XSetErrorHandler(previous);
  return marked;
}

// The keycodes that the layout the server was last given by name leaves
// without a keysym, compiled from those names; nullopt where the names are
// not there or do not compile (then nothing can be told apart as spare).
std::optional<std::bitset<256>> keycodesTheLayoutLeavesEmpty(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_XKB_RULES_NAMES", False), 0,
                         1024, False, XA_STRING, &type, &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  const XMemory<unsigned char> owned(data);
  if (!data || format != 8) return std::nullopt;
  // rules, model, layout, variant, options: each ended by a NUL.
  std::vector<std::string> names;
  const char* text = reinterpret_cast<const char*>(data);
  for (unsigned long at = 0; at < count && names.size() < 5;) {
    // An empty name still takes up its NUL, so later names keep their places: "evdev", "pc105",
    // "us", "", "" has an empty variant and empty options. strnlen stops at count if the last NUL
    // is missing.
    const std::string name(text + at, strnlen(text + at, count - at));
    names.push_back(name);
    at += name.size() + 1;
  }
  names.resize(5);
  // xkbcommon replaces empty rules with its own default, which would describe a layout the server
  // was not given.
  if (names[0].empty()) return std::nullopt;
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return std::nullopt;
  const xkb_rule_names rules{names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(),
                             names[4].c_str()};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
  // The keymap holds its own reference to the context, so this one can go before the keymap is
  // used.
  xkb_context_unref(context);
  if (!keymap) return std::nullopt;
  std::bitset<256> empty;
  // X keycodes start at 8. The bits below stay false, so a record naming such a keycode is never
  // taken as spare.
  for (unsigned keycode = 8; keycode < 256; ++keycode) {
    bool any = false;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
    for (xkb_layout_index_t layout = 0; layout < layouts && !any; ++layout) {
      const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, layout);
      for (xkb_level_index_t level = 0; level < levels && !any; ++level) {
        const xkb_keysym_t* syms = nullptr;
        any = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms) > 0;
      }
    }
    empty[keycode] = !any;
  }
  xkb_keymap_unref(keymap);
  return empty;
}

}  // namespace

std::vector<long> encodeLentRecords(const std::vector<LentRecord>& records) {
  std::vector<long> items;
  items.reserve(records.size() * 4);
  for (const LentRecord& r : records) {
    // decodeLentRecords reads the four values back by position, so the order here must match it.
    items.insert(items.end(), {static_cast<long>(r.owner), static_cast<long>(r.keycode), static_cast<long>(r.plain),
                               static_cast<long>(r.shifted)});
  }
  return items;
}

std::vector<LentRecord> decodeLentRecords(const std::vector<long>& items) {
  std::vector<LentRecord> records;
  // Nine items give two records, and the ninth is dropped.
  for (std::size_t i = 0; i + 4 <= items.size(); i += 4) {
    // Checked before the narrowing cast, which would turn 300 into keycode 44.
    if (items[i + 1] < 0 || items[i + 1] > 255) continue;
    records.push_back({static_cast<std::uint32_t>(items[i]), static_cast<std::uint8_t>(items[i + 1]),
                       static_cast<Keysym>(items[i + 2]), static_cast<Keysym>(items[i + 3])});
  }
  return records;
}

// The value 1 carries no meaning, as copyRuns looks only for the property's presence.
void markRunningCopy(_XDisplay* display, std::uint32_t window) {
  const long marked = 1;
  XChangeProperty(display, window, XInternAtom(display, kCopyProperty, False), XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&marked), 1);
}

// The owner's old entries are filtered out and the new ones appended, while other owners' entries
// pass through. An empty lent thus just removes the owner, and the property itself goes when
// nobody is left.
void recordLent(_XDisplay* display, std::uint32_t owner, const LentList& lent) {
  const Atom property = XInternAtom(display, kRecordProperty, False);
  XGrabServer(display);
  std::vector<LentRecord> records;
  for (const LentRecord& r : decodeLentRecords(readItems(display, DefaultRootWindow(display), property))) {
    if (r.owner != owner) records.push_back(r);
  }
  for (const auto& [keycode, syms] : lent) records.push_back({owner, keycode, syms.first, syms.second});
  writeRecords(display, property, records);
  XUngrabServer(display);
}

int takeBackFromEndedCopies(_XDisplay* display) {
  const Atom property = XInternAtom(display, kRecordProperty, False);
  // Which copies have ended is asked before the server is held: one look per
  // copy, not per record, and a copy that has ended does not come back.
  std::vector<std::uint32_t> ended;
  std::vector<std::uint32_t> running;
  for (const LentRecord& r : readRecords(display, property)) {
    const auto known = [&](const std::vector<std::uint32_t>& owners) {
      return std::find(owners.begin(), owners.end(), r.owner) != owners.end();
    };
    // Owners past the lookup limit land in neither list, so their records are kept below as if
    // they were running.
    if (known(ended) || known(running) || ended.size() + running.size() >= kMostCopiesLookedUp) continue;
    (copyRuns(display, r.owner) ? running : ended).push_back(r.owner);
  }
  // With no ended copy, neither the layout is compiled nor the server held.
  if (ended.empty()) return 0;
  // Compiled before the grab, because every other client waits while the server is held.
  const std::optional<std::bitset<256>> empty = keycodesTheLayoutLeavesEmpty(display);

  XGrabServer(display);
  bool more = false;
  // Read afresh under the grab: another copy may have changed the list since the first read, and
  // writing back the older one would undo that.
  const std::vector<LentRecord> records = readRecords(display, property, &more);
  std::vector<LentRecord> kept;
  LentList endedLent;
  std::vector<LentRecord> endedRecords;
  for (const LentRecord& r : records) {
    if (std::find(ended.begin(), ended.end(), r.owner) == ended.end()) {
      kept.push_back(r);
    } else {
      endedRecords.push_back(r);
    }
  }
  // Without a compiled layout no keycode counts as spare, so nothing is emptied, yet the ended
  // copies' records are still dropped.
  const std::vector<std::uint8_t> candidates = keycodesToTakeBack(
      endedRecords, [&](std::uint8_t keycode) { return empty && (*empty)[keycode]; });
  for (const LentRecord& r : endedRecords) {
    // The binary search relies on keycodesToTakeBack returning its keycodes in ascending order.
    if (std::binary_search(candidates.begin(), candidates.end(), r.keycode)) {
      endedLent.push_back({r.keycode, {r.plain, r.shifted}});
    }
  }
  int emptied = 0;
  KeySym none = NoSymbol;
  for (const std::uint8_t keycode : keycodesHolding(display, endedLent)) {
    // A single NoSymbol as the whole list leaves the keycode without a keysym on any level.
    XChangeKeyboardMapping(display, keycode, 1, &none, 1);
    ++emptied;
  }
  // What was past the cap goes too: no copy writes that much.
  if (kept.size() != records.size() || more) writeRecords(display, property, kept);
  XUngrabServer(display);
  // Sends the queued ungrab now; left in the output buffer, it would keep other clients waiting.
  XSync(display, False);
  return emptied;
}

}  // namespace vornic::platform
