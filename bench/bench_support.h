#pragma once
// What both benchmark programs share: the tests' virtual controller and
// stand-ins, a full key list and small statistics helpers.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "persistence/keylist.h"
#include "support/doubles.h"
#include "support/virtual_pad.h"

namespace vornic::app {
class MainWindow;
}

namespace vornic::bench {

using testing::MemorySettings;
using testing::ScriptedDialogs;
using testing::VirtualPad;

// A full key list: key texts of the kind people type, joy codes from `firstCode` up.
std::vector<persistence::KeyEntry> fullKeyList(std::int32_t firstCode = 1);

// Ticks every pointer option of the window, each with good values and button
// codes of its own (bits 9 and up, which no other figure presses).
void switchOnEveryPointerOption(app::MainWindow& form);

// Nearest-rank percentile of unsorted samples (q in 0..1); 0 when there are none.
template <typename T>
T percentile(std::vector<T> samples, double q) {
  if (samples.empty()) return T{};
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace vornic::bench
