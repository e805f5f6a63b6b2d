#pragma once
// Which keycodes each running copy of Vornic has lent, kept on the X server's
// root window: a copy that ended without giving them back (killed together with
// its guard) leaves its marks there, and the next copy takes back those that
// still hold what the ended one wrote. A copy is known by a window of its
// injector's connection, which ends with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/input/key_positions.h"

struct _XDisplay;

namespace vornic::platform {

struct LentRecord {
  std::uint32_t owner = 0;  // the copy's window
  std::uint8_t keycode = 0;
  Keysym plain = 0;
  Keysym shifted = 0;
  friend bool operator==(const LentRecord&, const LentRecord&) = default;
};

// Any client can write the root window's properties: a record is believed only
// as far as it names what this program itself writes to a keycode it lends.
// A lent form: a character's own keysym (Latin-1, or Unicode above it) on the
// plain level, and the same or another such keysym on the Shift level.
inline bool isLentForm(Keysym plain, Keysym shifted) {
  const auto lent = [](Keysym keysym) {
    const char32_t c = characterOfKeysym(keysym);
    return c != 0 && lentKeysymOf(c) == keysym;
  };
  return lent(plain) && (shifted == plain || lent(shifted));
}

// At most this many records are read (four 32-bit items each): far beyond the
// 248 keycodes a copy can lend, while a record of megabytes costs nothing.
inline constexpr long kMostRecordsRead = 1024;
// At most this many ended copies' windows are looked up at start-up.
inline constexpr std::size_t kMostCopiesLookedUp = 16;

// Of the records of ended copies, the keycodes to empty: those with a lent
// form on a keycode that the layout leaves empty, each once, ascending.
// leavesEmpty: whether the layout itself gives a keycode no keysym.
template <typename LeavesEmpty>
std::vector<std::uint8_t> keycodesToTakeBack(const std::vector<LentRecord>& ended, LeavesEmpty leavesEmpty) {
  std::vector<std::uint8_t> keycodes;
  for (const LentRecord& r : ended) {
    if (isLentForm(r.plain, r.shifted) && leavesEmpty(r.keycode)) keycodes.push_back(r.keycode);
  }
  std::sort(keycodes.begin(), keycodes.end());
  keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
  return keycodes;
}

// The property's 32-bit items, four per record; a short tail is dropped.
std::vector<long> encodeLentRecords(const std::vector<LentRecord>& records);
std::vector<LentRecord> decodeLentRecords(const std::vector<long>& items);

using LentList = std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>>;

// Makes window the mark of a running copy.
void markRunningCopy(_XDisplay* display, std::uint32_t window);
// Replaces owner's records with lent (under a server grab, so that two copies
// cannot lose each other's). Request order keeps it with the keymap writes
// queued before it.
void recordLent(_XDisplay* display, std::uint32_t owner, const LentList& lent);
// Empties the keycodes that copies which have ended left lent and that still
// hold what they wrote, where that is a lent form on a keycode the layout
// leaves empty, and drops those copies' records. The server is held once, for
// the read and the rewrite. Returns how many keycodes it emptied.
int takeBackFromEndedCopies(_XDisplay* display);

}  // namespace vornic::platform
