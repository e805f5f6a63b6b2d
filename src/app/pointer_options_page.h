#pragma once
// The pointer options beyond the designed window, each off until ticked: one
// control for every option and value, checked as it is typed and whenever a
// poll reads it. Kept in the settings store under a section of their own,
// "Pointer", by the page's own save and load buttons; the designed sections are
// never touched.
#include <QWidget>
#include <array>

#include "emulation/pointer_option_controls.h"

class QLabel;
class QPushButton;

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::app {

class PointerOptionsPage final : public QWidget {
  Q_OBJECT
 public:
  static const QString kSection;  // "Pointer"

  explicit PointerOptionsPage(persistence::SettingsStore& store, QWidget* parent = nullptr);

  // What the polls read, at the moment of use.
  const emulation::PointerOptionControls& controls() const { return c_; }
  QLineEdit* field(const char* key) const;
  // What the last save or load said, or the last refusal while typing.
  QLabel* message() const { return message_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* loadButton() const { return load_; }

  void save();
  // Loads every stored value that is good; says which were refused, and keeps
  // the control's own value for each of those.
  void load();

 private:
  void showRefusal(std::size_t field);

  persistence::SettingsStore& store_;
  emulation::PointerOptionControls c_;
  std::array<QLabel*, emulation::kOptionFieldCount> refusals_{};
  QLabel* message_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* load_ = nullptr;
};

}  // namespace vornic::app
