/*
 * Builds a settings page from a table of switches, each followed by the text fields it reads, and
 * moves their values to and from a settings store. The constructor creates the controls and
 * records them in c_, the struct that other code reads the options from. An index into
 * emulation::optionFields() ties a field's description, its edit box and its refusal label
 * together. Editing a box checks its text at once and shows any refusal below it and in the shared
 * message line. Saving writes the controls as they stand and commits once, while loading checks
 * each stored value and leaves the control alone when the value is missing or refused.
 */
#include "app/pointer_options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <vector>

#include "app/accessibility.h"
#include "app/failure_text.h"
#include "persistence/settings.h"

namespace vornic::app {

// Save and load must use the same section, and renaming it would make load treat values saved
// earlier as absent.
const QString PointerOptionsPage::kSection = QStringLiteral("Pointer");

namespace {
// The switches, in the page's order, with the values each one reads below it.
struct Switch {
  // Serves as both the check box's object name and its key in the store, so changing it cuts off
  // values already saved.
  const char* key;
  const char* caption;
  // A pointer to the member of the controls struct that holds this switch's check box, so the
  // constructor, save and load can handle the switches in one loop.
  QCheckBox* emulation::PointerOptionControls::*member;
  // Each key here must also occur in emulation::optionFields(), because the constructor uses the
  // index from fieldIndex without checking it.
  std::vector<const char*> fields;
};

const std::vector<Switch>& switches() {
  static const std::vector<Switch> table = {
      {"Ramp", "Speed that ramps", &emulation::PointerOptionControls::ramp,
       {"SlowSpeed", "TopSpeed", "RampTime", "Curve"}},
      {"Deflection", "Speed by deflection", &emulation::PointerOptionControls::deflection, {"FullSpeedAt"}},
      {"Precision", "Precision on a button", &emulation::PointerOptionControls::precision,
       {"PrecisionCode", "PrecisionSpeed"}},
      {"DragLock", "Drag lock", &emulation::PointerOptionControls::dragLock, {"DragLockCode"}},
      {"Dwell", "Dwell click", &emulation::PointerOptionControls::dwell,
       {"DwellRadius", "DwellTime", "DwellCancelCode"}},
      {"Scroll", "Scrolling", &emulation::PointerOptionControls::scroll,
       {"ScrollUpCode", "ScrollDownCode", "ScrollLeftCode", "ScrollRightCode", "ScrollSpeed", "ScrollTopSpeed"}},
      {"ScrollStick", "Scrolling with the second stick", &emulation::PointerOptionControls::scrollStick, {}},
      {"Tremor", "Tremor filtering", &emulation::PointerOptionControls::tremor, {"RepeatIgnore", "Smoothing"}},
  };
  return table;
}

// What each value shows before the user changes it.
const char* defaultText(const char* key) {
  // Keyed by text and independent of the table's order; a key without an entry starts with an
  // empty box.
  static const std::pair<const char*, const char*> defaults[] = {
      {"SlowSpeed", "50"},    {"TopSpeed", "800"},       {"RampTime", "1000"},     {"Curve", "2"},
      {"FullSpeedAt", "30"},  {"PrecisionSpeed", "25"},  {"DwellRadius", "10"},    {"DwellTime", "1000"},
      {"ScrollSpeed", "5"},   {"ScrollTopSpeed", "20"},  {"RepeatIgnore", "200"},  {"Smoothing", "50"},
  };
  for (const auto& [k, text] : defaults) {
    // Compares the characters, since equal literals need not share one address.
    if (std::strcmp(k, key) == 0) return text;
  }
  return "";  // button codes: none until the user gives one
}

const QString kDwellClickKey = QStringLiteral("DwellClick");
// These words are both the choices on display and the stored values. Load compares them exactly,
// so "left" would be refused.
const QStringList kDwellClicks = {QStringLiteral("Left"), QStringLiteral("Double"), QStringLiteral("Right")};

// Gives the position that optionFields(), c_.values and refusals_ share. An unknown key gives the
// number of fields, one past the last valid index, so a caller must rule that out before using it.
std::size_t fieldIndex(const char* key) {
  const auto fields = emulation::optionFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (std::strcmp(fields[i].key, key) == 0) return i;
  }
  return fields.size();
}
}  // namespace

// The store is kept by reference and must outlive the page.
PointerOptionsPage::PointerOptionsPage(persistence::SettingsStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("PointerOptions"));
  setAccessibleName(QStringLiteral("Pointer options"));
  auto* outer = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  outer->addLayout(form);
  const auto fields = emulation::optionFields();
  Q_ASSERT(fields.size() == emulation::kOptionFieldCount);

  for (const Switch& s : switches()) {
    auto* box = new QCheckBox(QString::fromLatin1(s.caption), this);
    box->setObjectName(QString::fromLatin1(s.key));
    box->setAccessibleName(box->text());
    // The dot binds tighter than the pointer-to-member operator, so this reads as c_.*(s.member).
    c_.*s.member = box;
    form->addRow(box);
    for (const char* key : s.fields) {
      const std::size_t i = fieldIndex(key);
      // The default goes in before textChanged is connected, so building the page never runs
      // showRefusal, which needs message_ and that is created only after this loop.
      auto* edit = new QLineEdit(QString::fromLatin1(defaultText(key)), this);
      edit->setObjectName(QString::fromLatin1(key));
      const QString name = QString::fromLatin1(fields[i].name);
      edit->setAccessibleName(name);
      auto* label = new QLabel(name + u':', this);
      label->setBuddy(edit);
      form->addRow(label, edit);
      auto* refusal = new QLabel(this);
      refusal->setObjectName(QString::fromLatin1(key) + QStringLiteral("Refusal"));
      refusal->setWordWrap(true);
      refusal->hide();
      form->addRow(refusal);
      c_.values[i] = edit;
      refusals_[i] = refusal;
      // Also fires when load changes the text, so a loaded value clears an old refusal under its
      // box. The index is captured by value because it changes with each field.
      connect(edit, &QLineEdit::textChanged, this, [this, i] { showRefusal(i); });
    }
    // The click choice is a combo box and not one of the text fields, so it is built here, and
    // save and load treat it separately too.
    if (std::strcmp(s.key, "Dwell") == 0) {
      c_.dwellClick = new QComboBox(this);
      c_.dwellClick->setObjectName(kDwellClickKey);
      c_.dwellClick->addItems(kDwellClicks);
      c_.dwellClick->setAccessibleName(QStringLiteral("Dwell click"));
      auto* label = new QLabel(QStringLiteral("Dwell click:"), this);
      label->setBuddy(c_.dwellClick);
      form->addRow(label, c_.dwellClick);
      c_.dwellStatus = new QLabel(this);
      c_.dwellStatus->setObjectName(QStringLiteral("DwellStatus"));
      c_.dwellStatus->setAccessibleName(QStringLiteral("Dwell click status"));
      form->addRow(c_.dwellStatus);
      auto* notice = new SpokenNotice(this);
      notice->setObjectName(QStringLiteral("DwellNotice"));
      c_.sayDwell = [notice](const QString& text) { notice->say(text); };
    }
  }
  emulation::followValueChanges(c_, this);
  // Created before the loop below that makes the page's labels plain text; a label added after
  // that loop would keep Qt's automatic format detection.
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("PointerOptionsMessage"));
  message_->setAccessibleName(QStringLiteral("Pointer options message"));
  message_->setWordWrap(true);
  outer->addWidget(message_);
  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(QStringLiteral("Save pointer options"), this);
  save_->setObjectName(QStringLiteral("SavePointerOptions"));
  load_ = new QPushButton(QStringLiteral("Load pointer options"), this);
  load_->setObjectName(QStringLiteral("LoadPointerOptions"));
  // Refusals quote what the user typed: never read as markup.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  buttons->addWidget(save_);
  buttons->addWidget(load_);
  outer->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(load_, &QPushButton::clicked, this, [this] { load(); });
}

// Returns null for an unknown key, whose index fails the bounds check.
QLineEdit* PointerOptionsPage::field(const char* key) const {
  const std::size_t i = fieldIndex(key);
  return i < c_.values.size() ? c_.values[i] : nullptr;
}

void PointerOptionsPage::showRefusal(std::size_t i) {
  const emulation::OptionValue v =
      emulation::checkOptionValue(emulation::optionFields()[i], c_.values[i]->text(), QLocale());
  // Kept before the label is overwritten, as it is the only way to tell whether the message line
  // still shows this field's refusal. If field A is refused and then field B, mending A leaves B's
  // refusal in the message line.
  const QString before = refusals_[i]->text();
  refusals_[i]->setText(v.refusal);
  refusals_[i]->setVisible(!v.refusal.isEmpty());
  // Where a screen reader looks for it: on the box itself.
  c_.values[i]->setAccessibleDescription(v.refusal);
  if (!v.refusal.isEmpty()) {
    message_->setText(v.refusal);
  } else if (!before.isEmpty() && message_->text() == before) {
    message_->clear();  // mended
  }
}

void PointerOptionsPage::save() {
  for (const Switch& s : switches()) {
    store_.write(kSection, QString::fromLatin1(s.key), (c_.*s.member)->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  }
  const auto fields = emulation::optionFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The text goes out as typed, even if it is refused at the moment; load checks it when it
    // comes back.
    store_.write(kSection, QString::fromLatin1(fields[i].key), c_.values[i]->text());
  }
  store_.write(kSection, kDwellClickKey, c_.dwellClick->currentText());
  const persistence::SaveResult saved = store_.commit();
  if (saved.failure) {
    message_->setText(QStringLiteral("The pointer options were not saved: %1").arg(failureText(saved.failure)));
  } else if (saved.repaired) {
    message_->setText(QStringLiteral("Pointer options saved. ") + failureText(saved.repaired));
  } else {
    message_->setText(QStringLiteral("Pointer options saved."));
  }
}

void PointerOptionsPage::load() {
  // Checked before anything is read, so a store that cannot be read leaves the controls unchanged.
  if (const auto problem = store_.readProblem()) {
    message_->setText(QStringLiteral("The pointer options were not loaded: %1").arg(failureText(problem)));
    return;
  }
  QStringList refused;
  // An absent key leaves its control as it is: a store saved before an option
  // existed loads as it was.
  const QString absent = QStringLiteral("\x01");
  // The marker is returned for a missing key, which keeps it distinct from a key stored with empty
  // text; the latter goes on to be checked like other values.
  const auto readKey = [&](const QString& key) { return store_.read(kSection, key, absent); };
  for (const Switch& s : switches()) {
    const QString key = QString::fromLatin1(s.key);
    const QString text = readKey(key);
    if (text == absent) continue;
    if (text == u"1" || text == u"0") {
      (c_.*s.member)->setChecked(text == u"1");
    } else {
      // Both texts go into one arg call, which fills the places in a single pass: a stored "%2" is
      // quoted as it is and not replaced by the caption.
      refused << QStringLiteral("\"%1\" for \"%2\" (it must be 1 or 0)").arg(text, QString::fromLatin1(s.caption));
    }
  }
  const auto fields = emulation::optionFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const QString text = readKey(QString::fromLatin1(fields[i].key));
    if (text == absent) continue;
    // Checked before it reaches the box, by the same function and locale as typed text, so a
    // refused value does not overwrite what the box holds.
    const emulation::OptionValue v = emulation::checkOptionValue(fields[i], text, QLocale());
    if (v.refusal.isEmpty()) {
      c_.values[i]->setText(text);
    } else {
      refused << v.refusal;
    }
  }
  const QString click = readKey(kDwellClickKey);
  if (click != absent) {
    // The combo box was filled from this list, so the position found is also its item index; -1
    // means no match.
    if (const auto at = kDwellClicks.indexOf(click); at >= 0) {
      c_.dwellClick->setCurrentIndex(static_cast<int>(at));
    } else {
      refused << QStringLiteral("\"%1\" for \"Dwell click\" (it must be Left, Double or Right)").arg(click);
    }
  }
  // Set last, because the setText calls above can run showRefusal, which may change the message
  // line.
  message_->setText(refused.isEmpty() ? QStringLiteral("Pointer options loaded.")
                                      : QStringLiteral("Pointer options loaded, but these stored values were "
                                                       "refused and not used: ") +
                                            refused.join(QStringLiteral(" ")));
}

}  // namespace vornic::app
