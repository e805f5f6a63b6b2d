#pragma once
// Parameterised cases are named after what they check, so that a failure or a
// --gtest_filter reads "Table/SdlAxisMapping.Maps/noise_above_rest", not ".../3".
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace vornic::testing {

// Letters and digits stay; every run of anything else becomes one underscore.
inline std::string caseName(std::string_view what) {
  std::string name;
  bool gap = false;
  for (const unsigned char c : what) {
    if (std::isalnum(c)) {
      if (gap && !name.empty()) name += '_';
      name += static_cast<char>(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? std::string("unnamed") : name;
}

// For INSTANTIATE_TEST_SUITE_P over cases that carry a `what` text.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

}  // namespace vornic::testing
