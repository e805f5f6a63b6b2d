#include "bench_support.h"

namespace vornic::bench {

std::vector<persistence::KeyEntry> fullKeyList(std::int32_t firstCode) {
  static const QString kinds[] = {QStringLiteral("{F%1}"), QStringLiteral("^c%1"),
                                  QStringLiteral("hello %1{ENTER}"), QStringLiteral("+{TAB}%1")};
  std::vector<persistence::KeyEntry> entries;
  entries.reserve(persistence::KeyListModel::kMaxEntries);
  for (int i = 0; i < persistence::KeyListModel::kMaxEntries; ++i) {
    entries.push_back({kinds[i % 4].arg(i), firstCode + i});
  }
  return entries;
}

}  // namespace vornic::bench
