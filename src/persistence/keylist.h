#pragma once
// The key list: entries of a key text and a signed 32-bit joy code, in the order
// they were added or loaded. Shown by a list view; scanned by the button poll on
// every tick, so the joy codes are kept contiguous for a fast scan.
#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <vector>

namespace vornic::persistence {

struct KeyEntry {
  QString text;
  std::int32_t joyCode = 0;
  friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

class KeyListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  static constexpr int kMaxEntries = 32767;  // indices are signed 16-bit
  static constexpr int JoyCodeRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int count() const { return static_cast<int>(codes_.size()); }
  const QString& text(int row) const { return texts_[static_cast<std::size_t>(row)]; }
  std::int32_t joyCode(int row) const { return codes_[static_cast<std::size_t>(row)]; }
  std::vector<KeyEntry> entries() const;

  // Row of the first entry with this joy code / key text, or -1.
  int findJoyCode(std::int32_t code) const;
  int findText(const QString& text) const;

  void append(const QString& text, std::int32_t joyCode = 0);
  void removeAt(int row);
  void clear();
  void replaceAll(const std::vector<KeyEntry>& entries);

 private:
  std::vector<QString> texts_;
  std::vector<std::int32_t> codes_;
};

}  // namespace vornic::persistence
