#pragma once
// Which keycodes each running copy of Vornic has lent, kept on the X server's
// root window: a copy that ended without giving them back (killed together with
// its guard) leaves its marks there, and the next copy takes back those that
// still hold what the ended one wrote. A copy is known by a window of its
// injector's connection, which ends with it.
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
// hold what they wrote, and drops those copies' records. Returns how many
// keycodes it emptied.
int takeBackFromEndedCopies(_XDisplay* display);

}  // namespace vornic::platform
