// The root window's record of lent keycodes can be written by any client: a
// starting copy takes back only what this program itself writes, a character's
// own keysym on a keycode that the layout leaves empty.
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/xtest/lent_keycode_record.h"

namespace vornic::platform {
namespace {

constexpr Keysym kUnicode = 0x01000000;

TEST(LentKeycodeRecord, OnlyTheFormsThisProgramWritesAreLentForms) {
  struct Row {
    const char* what;
    Keysym plain;
    Keysym shifted;
    bool lent;
  };
  const Row rows[] = {
      {"é and É, Latin-1", 0xe9, 0xc9, true},
      {"a lone character on both levels", kUnicode + 0x4e00, kUnicode + 0x4e00, true},
      {"ж and Ж as Unicode keysyms", kUnicode + 0x436, kUnicode + 0x416, true},
      {"two characters of one batch on one keycode", kUnicode + 0x3b1, 0xe9, true},
      {"a and A: Latin-1, but see the layout", 'a', 'A', true},
      {"ж as its legacy keysym", 0x6d6, 0x6f6, false},
      {"€ as its legacy keysym", 0x20ac, 0x20ac, false},
      {"a Latin-1 character as a Unicode keysym", kUnicode + 0xe9, kUnicode + 0xc9, false},
      {"a key's keysym: F19", 0xffc8, 0xffc8, false},
      {"Alt_L", 0xffe9, 0xffe9, false},
      {"nothing", 0, 0, false},
      {"a control character", kUnicode + 0x1b, kUnicode + 0x1b, false},
      {"a lent plain level under a key's Shift level", 0xe9, 0xffc8, false},
      {"beyond Unicode", kUnicode + 0x110000, kUnicode + 0x110000, false},
  };
  for (const Row& row : rows) EXPECT_EQ(isLentForm(row.plain, row.shifted), row.lent) << row.what;
}

TEST(LentKeycodeRecord, KeycodesTheLayoutUsesAreNeverTakenBack) {
  // The layout leaves 93 and 97 empty; 38 is its A key.
  const auto leavesEmpty = [](std::uint8_t keycode) { return keycode == 93 || keycode == 97; };
  const std::vector<LentRecord> ended = {
      {0x7fff0001, 38, 'a', 'A'},                     // forged: the A key
      {0x7fff0001, 93, kUnicode + 0x436, kUnicode + 0x416},
      {0x7fff0002, 93, kUnicode + 0x436, kUnicode + 0x416},  // the same keycode twice
      {0x7fff0002, 97, 0xffc8, 0xffc8},               // not a form this program writes
      {0x7fff0003, 96, 0xe9, 0xc9},                   // a keycode the layout uses
  };
  EXPECT_EQ(keycodesToTakeBack(ended, leavesEmpty), std::vector<std::uint8_t>{93});
  EXPECT_TRUE(keycodesToTakeBack(ended, [](std::uint8_t) { return false; }).empty());
}

TEST(LentKeycodeRecord, RecordsSurviveTheirEncodingAndOddItemsAreDropped) {
  const std::vector<LentRecord> records = {{0x400001, 93, 0xe9, 0xc9}, {0x400002, 255, kUnicode + 0x436, 0}};
  EXPECT_EQ(decodeLentRecords(encodeLentRecords(records)), records);
  // A keycode outside a byte, and a short tail.
  EXPECT_EQ(decodeLentRecords({0x400001, 256, 0xe9, 0xc9, 0x400001, -1, 0xe9, 0xc9, 0x400001, 93, 0xe9}),
            std::vector<LentRecord>{});
}

}  // namespace
}  // namespace vornic::platform
