#pragma once
// The key-list files in tests/fixtures and the entries each one holds: read by
// the file functions alone and through the window's "S" and "L" buttons.
#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

#include "persistence/keylist.h"

namespace vornic::testing {

struct VrnFixture {
  const char* what;
  const char* fixture;  // the file's name in tests/fixtures
  std::vector<persistence::KeyEntry> entries;
  bool writtenThisWay;  // saving the entries gives these bytes; false: a shape only another program writes
};

inline const std::vector<VrnFixture> kVrnFixtures = [] {
  constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  const std::vector<persistence::KeyEntry> example = {{"a", 1}, {"{LEFT}", 12}};
  return std::vector<VrnFixture>{
      {"two entries", "example.vrn", example, true},
      {"an empty list is an empty file", "empty.vrn", {}, true},
      {"negative codes and the 32-bit bounds", "negative_codes.vrn",
       {{"x", -3}, {"y", kMin32}, {"z", kMax32}, {"w", 0}}, true},
      {"Windows-1252 bytes", "windows1252.vrn", {{QString::fromUtf8("é"), 5}, {QString::fromUtf8("€"), -7}},
       true},
      {"UTF-8 after a byte-order mark where Windows-1252 does not do", "utf8.vrn",
       {{QString::fromUtf8("üé€ж"), 5}, {"a", 1}}, true},
      {"the mark's bytes before text that is not UTF-8 are Windows-1252", "mark_in_windows1252.vrn",
       {{QString::fromUtf8("ï»¿é"), 1}}, false},
      {"a blank line at the end is one more entry", "extra_blank_line.vrn",
       {{"a", 1}, {"{LEFT}", 12}, {"", 0}}, false},
      {"an odd last line is its own joy code", "odd_line_count.vrn", {{"a", 1}, {"7", 7}}, false},
      {"a lone key name has code 0", "odd_line_key_name.vrn", {{"{LEFT}", 0}}, false},
      {"lines ended by CR alone", "lone_cr.vrn", example, false},
      {"lines ended by LF alone", "lone_lf.vrn", example, false},
      {"codes without blanks, with fractions and trailing text", "foreign_codes.vrn",
       {{"a", 7}, {"b", 8}, {"c", 2}, {"d", -4}, {"e", 0}}, false},
      {"codes beyond 32 bits read as 0", "beyond_32_bits.vrn", {{"a", 0}, {"b", 0}, {"c", 0}, {"d", kMax32}},
       false},
  };
}();

}  // namespace vornic::testing
