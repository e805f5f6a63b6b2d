// What the guard process undoes when the program dies, from the messages it
// heard and what the server shows held at that moment.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "platform/input/guard_ledger.h"
#include "support/case_names.h"

namespace vornic::platform {
namespace {

using Kind = GuardMessage::Kind;
using Undo = GuardLedger::Undo;
using Restore = GuardLedger::Restore;

constexpr Keysym kZhe = 0x6d6;       // Cyrillic_zhe
constexpr Keysym kZheUpper = 0x6f6;  // Cyrillic_ZHE
constexpr Keysym kEuro = 0x20ac;
constexpr Keysym kF19 = 0xffd0;

// Locked modifiers as X numbers them.
constexpr std::uint8_t kShiftLock = 0x01;
// Each lock is a single bit, so rows can join them: kAltLock | kNumLock is 0x18.
constexpr std::uint8_t kCapsLock = 0x02;
constexpr std::uint8_t kAltLock = 0x08;
constexpr std::uint8_t kNumLock = 0x10;

// Despite its name this builds releases and Return messages too. The code is 32 bits wide so that
// a row can send 256 + 38 unshortened.
GuardMessage down(Kind kind, std::uint32_t code) { return {kind, code}; }
GuardMessage lockedInstead(std::uint8_t modifiers) { return {Kind::LockedInsteadOfPressed, modifiers}; }
// An expected undo that touches nothing but locks. The first argument is a mask of the modifiers
// to set, the second their values: (0x09, 0x08, 1) unlocks Shift, locks Alt, leaves the others
// alone and goes back to group 1.
Undo locksBack(std::uint8_t modifiers, std::uint8_t locked, std::uint32_t group) {
  Undo undo;
  undo.locks = GuardLedger::Locks{modifiers, locked, group};
  return undo;
}
// The last argument is what the keycode held before the loan. Left out, it is two zero keysyms,
// which the rows expect back as an empty pair in Restore.
GuardMessage lend(std::uint8_t keycode, Keysym plain, Keysym shifted, std::array<Keysym, 2> before = {}) {
  return {Kind::Lend, keycode, 0, {plain, shifted}, before};
}

struct LedgerCase {
  const char* what;
  std::vector<GuardMessage> messages;
  // These become indexes into a 256-bit set, so they must stay within 0 to 255; std::bitset::set
  // throws beyond that.
  std::vector<int> keysDownNow;     // as the server shows them at the end
  std::vector<int> buttonsDownNow;  // X button numbers
  // Filled in the order keys, buttons, keycodes, locks. Locks left out differ from a zero mask:
  // locksBack(0, 0, 2) still asks for group 2.
  Undo expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LedgerCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LedgerCase& c, std::ostream* os) { *os << c.what; }

// Restore lists the keycode, the keysym pairs it may hold now with the newest first, and the pair
// to put back. For 201, lent zhe and then euro, either pair may be found, and F19 from the first
// loan goes back, not the zeros named by the second. In the row about codes beyond a byte, 294 and
// 257 would wrap to key 38 and button 1, which the server shows down there so that wrapping would
// surface as a release.
const LedgerCase kCases[] = {
    {"nothing heard, nothing to undo", {}, {}, {}, {}},
    {"a held button is released", {down(Kind::ButtonDown, 1)}, {}, {}, {{}, {1}, {}}},
    {"a button pressed and released stays as it is", {down(Kind::ButtonDown, 1), down(Kind::ButtonUp, 1)}, {}, {}, {}},
    {"a release that never reached the server: the button still down is released",
     {down(Kind::ButtonDown, 3), down(Kind::ButtonUp, 3)}, {}, {3}, {{}, {3}, {}}},
    {"a button the program never pressed is not its to release", {down(Kind::ButtonDown, 1), down(Kind::ButtonUp, 1)},
     {}, {2}, {}},
    {"Shift held by a key string and a key in the middle of its tap",
     {down(Kind::KeyDown, 50), down(Kind::KeyDown, 38), down(Kind::KeyUp, 38), down(Kind::KeyDown, 39)},
     {},
     {},
     {{39, 50}, {}, {}}},
    {"a key still down after its announced release is released, one never pressed is left alone", {down(Kind::KeyDown, 38), down(Kind::KeyUp, 38)},
     {38, 64},
     {},
     {{38}, {}, {}}},
    {"a lent keycode is given back only if it holds what the program wrote",
     {lend(200, kZhe, kZheUpper)},
     {},
     {},
     {{}, {}, {Restore{200, {{kZhe, kZheUpper}}, {}}}}},
    {"a keycode lent again may hold the new keysyms or, the write unseen, the old ones",
     {lend(200, kZhe, kZheUpper), lend(200, kEuro, kEuro)},
     {},
     {},
     {{}, {}, {Restore{200, {{kEuro, kEuro}, {kZhe, kZheUpper}}, {}}}}},
    {"what a keycode held first is what it gets back",
     {lend(201, kZhe, kZhe, {kF19, kF19}), lend(201, kEuro, kEuro, {0, 0})},
     {},
     {},
     {{}, {}, {Restore{201, {{kEuro, kEuro}, {kZhe, kZhe}}, {kF19, kF19}}}}},
    {"a keycode given back (or taken by another client) is not touched",
     {lend(200, kZhe, kZheUpper), lend(201, kEuro, kEuro), down(Kind::Return, 200)},
     {},
     {},
     {{}, {}, {Restore{201, {{kEuro, kEuro}}, {}}}}},
    {"after the clean goodbye nothing is undone, whatever the server shows",
     {down(Kind::ButtonDown, 1), down(Kind::KeyDown, 50), lend(200, kZhe, kZhe), {Kind::AllReleased}},
     {50},
     {1},
     {}},
    {"anything after the goodbye counts again",
     {{Kind::AllReleased}, down(Kind::ButtonDown, 2)},
     {},
     {},
     {{}, {2}, {}}},
    {"codes beyond a byte are ignored, not wrapped onto another key",
     {down(Kind::KeyDown, 256 + 38), down(Kind::ButtonDown, 257), lend(50, kZhe, kZhe)},
     {38},
     {1},
     {{}, {}, {Restore{50, {{kZhe, kZhe}}, {}}}}},
    {"typing that cleared Caps Lock and may have switched the group puts both back",
     {GuardMessage::locks(0xFF, kCapsLock, 1)},
     {},
     {},
     locksBack(0xFF, kCapsLock, 1)},
    {"a modifier locked in place of its press goes back to unlocked, the other locks stay as they are",
     {GuardMessage::locks(0, kNumLock, 0), lockedInstead(kShiftLock)},
     {},
     {},
     locksBack(kShiftLock, 0, 0)},
    {"a modifier that was locked already stays locked after it stood in for a press",
     {GuardMessage::locks(0, kAltLock | kNumLock, 1), lockedInstead(kAltLock), lockedInstead(kShiftLock)},
     {},
     {},
     locksBack(kShiftLock | kAltLock, kAltLock, 1)},
    {"a lock key in the string: the latest note counts, and the modifiers locked before it still do",
     {GuardMessage::locks(0xFF, kCapsLock, 1), lockedInstead(kShiftLock), GuardMessage::locks(0xFF, 0, 1)},
     {},
     {},
     locksBack(0xFF, 0, 1)},
    {"typing that ended and put them back leaves the locks alone",
     {GuardMessage::locks(0xFF, kCapsLock, 1), lockedInstead(kShiftLock), {Kind::LocksRestored}},
     {},
     {},
     {}},
    {"the next string's note starts afresh",
     {GuardMessage::locks(0xFF, kCapsLock, 1), lockedInstead(kShiftLock), {Kind::LocksRestored},
      GuardMessage::locks(0, kCapsLock, 2)},
     {},
     {},
     locksBack(0, 0, 2)},
    {"Shift held by a string is released and its lock put back together",
     {GuardMessage::locks(0xFF, kCapsLock, 0), down(Kind::KeyDown, 50)},
     {},
     {},
     {{50}, {}, {}, GuardLedger::Locks{0xFF, kCapsLock, 0}}},
    {"after the clean goodbye the locks are left alone",
     {GuardMessage::locks(0xFF, kCapsLock, 1), lockedInstead(kShiftLock), {Kind::AllReleased}},
     {},
     {},
     {}},
};

// Holds no state; it lets both parameterized tests below run over the same rows.
class GuardLedgerUndo : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(GuardLedgerUndo, UndoesExactlyWhatIsLeft) {
  const LedgerCase& c = GetParam();
  GuardLedger ledger;
  for (const GuardMessage& message : c.messages) ledger.apply(message);
  // One bit per code, as the server would report it. The ledger needs this beside the messages:
  // button 3, heard down and then up, is released again only because its bit is still set.
  std::bitset<256> keys;
  std::bitset<256> buttons;
  for (const int key : c.keysDownNow) keys.set(static_cast<std::size_t>(key));
  for (const int button : c.buttonsDownNow) buttons.set(static_cast<std::size_t>(button));
  const Undo undo = ledger.undo(keys, buttons);
  // The parts are compared one by one, so a failure names the part that differs and the rest are
  // still checked.
  EXPECT_EQ(undo.keys, c.expected.keys);
  EXPECT_EQ(undo.buttons, c.expected.buttons);
  EXPECT_EQ(undo.keycodes, c.expected.keycodes);
  EXPECT_EQ(undo.locks, c.expected.locks);
}

// A guard that replaces one gone hears the replay and nothing else: it must
// undo what the first would have undone, and know the same clean end.
TEST_P(GuardLedgerUndo, AReplacedGuardToldWhatIsHeldNowKnowsTheSame) {
  const LedgerCase& c = GetParam();
  GuardLedger ledger;
  // No row sends a Presence message, so this one makes the replay carry the window as well.
  ledger.apply({Kind::Presence, 4242, 0x1200003});
  for (const GuardMessage& message : c.messages) ledger.apply(message);
  GuardLedger replaced;
  for (const GuardMessage& message : ledger.replay()) replaced.apply(message);
  // Compares the whole ledgers, not just their undo, so state that no undo shows yet must survive
  // the replay too.
  EXPECT_EQ(replaced, ledger);
  // And it goes on from there as the first would.
  for (GuardLedger* each : {&ledger, &replaced}) each->apply(down(Kind::KeyDown, 64));
  // For rows that end with AllReleased this press comes after the goodbye, so both ledgers must
  // also leave the clean end in the same way.
  EXPECT_EQ(replaced, ledger);
}

// GoogleTest accepts only letters, digits and underscores in test names and refuses repeats, so
// the free text goes through caseName and has to stay distinct after it.
INSTANTIATE_TEST_SUITE_P(Cases, GuardLedgerUndo, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return vornic::testing::caseName(row.param.what); });

TEST(GuardLedger, KnowsThePresenceWindowAndTheCleanEnd) {
  GuardLedger ledger;
  EXPECT_FALSE(ledger.presenceWindow());
  EXPECT_FALSE(ledger.cleanEnd());
  ledger.apply({Kind::Presence, 0, 0x1200003});
  // The window is the third field of the message; the second, zero here and 4242 in the replay
  // test, does not affect it.
  EXPECT_EQ(ledger.presenceWindow(), 0x1200003u);
  ledger.apply({Kind::AllReleased});
  EXPECT_TRUE(ledger.cleanEnd());
}

TEST(GuardLedger, TheRecordOfWhatIsHeldReadsBackAndSkipsWhatCannotBeOurs) {
  GuardLedger ledger;
  // Key 38 and button 3 are pressed and released again, so only key 50 and button 1 may reach the
  // record.
  for (const GuardMessage& message : {down(Kind::KeyDown, 50), down(Kind::KeyDown, 38), down(Kind::KeyUp, 38),
                                      down(Kind::ButtonDown, 1), down(Kind::ButtonDown, 3), down(Kind::ButtonUp, 3)}) {
    ledger.apply(message);
  }
  // A flat list of numbers in which a key stands as its keycode and a button as 0x100 plus its
  // number, so button 1 is 0x101.
  const std::vector<std::uint32_t> record = ledger.heldRecord();
  EXPECT_EQ(readHeldRecord(record.data(), record.size()), (HeldRecord{{50}, {1}}));

  // Written by anyone: keycodes that do not exist, buttons past five, other
  // numbers, repeats.
  const std::vector<std::uint32_t> forged{0, 7, 8, 255, 256, 300, 0x100 + 6, 0x100 + 5, 0xFFFFFFFF, 8, 0x100};
  // 0 and 7 lie below 8, the lowest X keycode. 256 would be button 0, 300 button 44 and 0x106
  // button 6, so they drop out with 0xFFFFFFFF. 0x105 gives button 5, and the second 8 adds
  // nothing.
  EXPECT_EQ(readHeldRecord(forged.data(), forged.size()), (HeldRecord{{8, 255}, {5}}));
}

}  // namespace
}  // namespace vornic::platform
