#include "bench_support.h"

namespace vornic::bench {

std::vector<persistence::KeyEntry> fullKeyList(std::int32_t firstCode) {
  // Every one a key string that can be typed, as a list a user loads would be.
  std::vector<persistence::KeyEntry> entries;
  entries.reserve(persistence::KeyListModel::kMaxEntries);
  for (int i = 0; i < persistence::KeyListModel::kMaxEntries; ++i) {
    QString text;
    switch (i % 4) {
      case 0: text = QStringLiteral("{F%1}%2").arg(i / 4 % 16 + 1).arg(i); break;
      case 1: text = QStringLiteral("^c%1").arg(i); break;
      case 2: text = QStringLiteral("hello %1{ENTER}").arg(i); break;
      default: text = QStringLiteral("+{TAB}%1").arg(i); break;
    }
    entries.push_back({text, firstCode + i});
  }
  return entries;
}

}  // namespace vornic::bench
