#include "persistence/keylist.h"

#include <algorithm>

namespace vornic::persistence {

int KeyListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant KeyListModel::data(const QModelIndex& index, int role) const {
  // isValid() already rules out negative rows, so only the upper bound is left to check.
  if (!index.isValid() || index.row() >= count()) return {};
  if (role == Qt::DisplayRole) return text(index.row());
  if (role == JoyCodeRole) return joyCode(index.row());
  return {};
}

std::vector<KeyEntry> KeyListModel::entries() const {
  std::vector<KeyEntry> out;
  out.reserve(codes_.size());
  for (std::size_t i = 0; i < codes_.size(); ++i) out.push_back({texts_[i], codes_[i]});
  return out;
}

// With codes 5, 7, 7, looking for 7 gives row 1.
int KeyListModel::findJoyCode(std::int32_t code) const {
  // A plain loop over contiguous ints: the compiler vectorises it.
  const auto it = std::find(codes_.begin(), codes_.end(), code);
  return it == codes_.end() ? -1 : static_cast<int>(it - codes_.begin());
}

// The match is exact and case-sensitive.
int KeyListModel::findText(const QString& key) const {
  const auto it = std::find(texts_.begin(), texts_.end(), key);
  return it == texts_.end() ? -1 : static_cast<int>(it - texts_.begin());
}

void KeyListModel::append(const QString& key, std::int32_t code) {
  // The count before the insertion is the new entry's row.
  const int row = count();
  beginInsertRows({}, row, row);
  texts_.push_back(key);
  codes_.push_back(code);
  endInsertRows();
}

void KeyListModel::removeAt(int row) {
  // Also ignores the -1 of a failed find.
  if (row < 0 || row >= count()) return;
  beginRemoveRows({}, row, row);
  texts_.erase(texts_.begin() + row);
  codes_.erase(codes_.begin() + row);
  endRemoveRows();
}

void KeyListModel::clear() {
  beginResetModel();
  texts_.clear();
  codes_.clear();
  endResetModel();
}

// A reset invalidates persistent indexes, even for entries that reappear.
void KeyListModel::replaceAll(const std::vector<KeyEntry>& entries) {
  beginResetModel();
  texts_.clear();
  codes_.clear();
  texts_.reserve(entries.size());
  codes_.reserve(entries.size());
  for (const auto& e : entries) {
    texts_.push_back(e.text);
    codes_.push_back(e.joyCode);
  }
  endResetModel();
}

}  // namespace vornic::persistence
