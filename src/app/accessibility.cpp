#include "app/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "app/controls.h"

namespace vornic::app {

namespace {
constexpr char kSpokenCaption[] = "vornicSpokenCaption";
constexpr char kPlainLabel[] = "vornicPlainLabel";
constexpr char kToggle[] = "vornicToggle";
// Set on a device list entry whose controller's reads say it has gone.
constexpr int kDisconnectedRole = Qt::UserRole + 27;

QString captionOf(const QObject* control) { return control->property(kSpokenCaption).toString(); }

// Text that can only be read: a screen reader's review reads it word by word
// instead of falling back on the name.
class ReadOnlyText : public QAccessibleTextInterface {
 public:
  virtual QString shownText() const = 0;
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return shownText().mid(start, end - start); }
  int characterCount() const override { return int(shownText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }
};

// A caption label ("Left:"): read by its caption, which it offers as text too.
class PlainLabelAccessible final : public QAccessibleWidget, public ReadOnlyText {
 public:
  explicit PlainLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString shownText() const override { return static_cast<const QLabel*>(widget())->text(); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? shownText() : name;
    }
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  // A caption labels the box beside it (its buddy).
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    const QWidget* buddy = static_cast<const QLabel*>(widget())->buddy();
    if (buddy && (match & QAccessible::Labelled)) {
      found.append({QAccessible::queryAccessibleInterface(const_cast<QWidget*>(buddy)), QAccessible::Labelled});
    }
    return found;
  }
};

// A label that shows a value: named after what it shows, with the value in it.
class ValueLabelAccessible final : public QAccessibleWidget, public ReadOnlyText {
 public:
  explicit ValueLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString shownText() const override { return static_cast<const QLabel*>(widget())->text(); }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    const auto* label = static_cast<const QLabel*>(widget());
    switch (t) {
      case QAccessible::Name:
        return spokenValueName(captionOf(label), label->text());
      case QAccessible::Value:
        return label->text();
      default:
        return QAccessibleWidget::text(t);
    }
  }
};

// The contact label (a link) and the button-code labels (buttons): activated by
// the screen reader's press action, as by a click.
class ClickLabelAccessible final : public QAccessibleWidget {
 public:
  ClickLabelAccessible(ClickLabel* label, QAccessible::Role role) : QAccessibleWidget(label, role) {}
  QString text(QAccessible::Text t) const override {
    const auto* label = static_cast<const ClickLabel*>(widget());
    const QString caption = captionOf(label);
    switch (t) {
      case QAccessible::Name:
        return caption.isEmpty() ? label->text() : spokenValueName(caption, label->text());
      case QAccessible::Value:
        return caption.isEmpty() ? QString() : label->text();
      case QAccessible::Description:
        return label->liveToolTip();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      static_cast<ClickLabel*>(widget())->activate();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
  // Enter and Space are how every button is pressed, not shortcuts of this
  // one: given here, a screen reader would read "return" after each code.
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The controller list: Qt names a list-only combo box after its current entry
// on this platform, which tells nothing of what the list is for. Its value, and
// its text (which a screen reader reads as the value of a combo box), is the
// current entry as spoken.
class NamedComboAccessible final : public QAccessibleWidget, public ReadOnlyText {
 public:
  explicit NamedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
  QString shownText() const override {
    const int row = combo()->currentIndex();
    if (row < 0) return spokenControllerEntry(QStringLiteral("0 "), true);
    return combo()->itemData(row, Qt::AccessibleTextRole).toString();
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return captionOf(combo());
      case QAccessible::Value:
        return shownText();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == combo()->view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      combo()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// A button that stays pressed while what it switches runs: spoken by its
// caption, which says what a press does, with its state as a check box's (the
// one role for a switch that this toolkit hands on). Pressing or toggling it
// through the screen reader is a click, so that the switch runs its handler.
class ToggleButtonAccessible final : public QAccessibleWidget {
 public:
  explicit ToggleButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return button()->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction() || action == toggleAction()) {
      if (button()->isEnabled()) button()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* windowInterfaces(const QString& /*className*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (auto* notice = qobject_cast<SpokenNotice*>(widget)) return new QAccessibleWidget(notice, QAccessible::Notification);

  if (widget->property(kToggle).toBool()) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return new ToggleButtonAccessible(button);
  }
  if (widget->property(kPlainLabel).toBool()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return new PlainLabelAccessible(label);
  }
  if (!widget->property(kSpokenCaption).isValid()) return nullptr;
  if (auto* click = qobject_cast<ClickLabel*>(widget)) {
    // The one without a value to speak is the contact label, which opens a page.
    const QAccessible::Role role = captionOf(click).isEmpty() ? QAccessible::Link : QAccessible::Button;
    return new ClickLabelAccessible(click, role);
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) return new ValueLabelAccessible(label);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return new NamedComboAccessible(combo);
  return nullptr;
}

class AnnouncerActivation final : public QAccessible::ActivationObserver {
 public:
  explicit AnnouncerActivation(std::function<void(bool)> changed) : changed_(std::move(changed)) {}
  void accessibilityActiveChanged(bool active) override { changed_(active); }

 private:
  std::function<void(bool)> changed_;
};
}  // namespace

// Dropping the interface also matters when a caption changes between empty and non-empty, since a
// ClickLabel's role is fixed when its interface is built.
void setSpokenCaption(QWidget* control, const QString& caption) {
  control->setProperty(kSpokenCaption, caption);
  // An interface Qt made for the control before it was marked would stay in its
  // cache; drop it so that the next look builds the marked one.
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control)));
}

// Caption "Axis" with value "12" gives "Axis: 12"; an empty value gives "Axis" alone, without a
// dangling colon.
QString spokenValueName(const QString& caption, const QString& value) {
  if (value.isEmpty()) return caption;
  return caption + QStringLiteral(": ") + value;
}

void makeToggle(QAbstractButton* button) {
  button->setCheckable(true);
  button->setProperty(kToggle, true);
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(button)));
}

void markAsPlainLabel(QLabel* label) {
  label->setProperty(kPlainLabel, true);
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(label)));
}

QString spokenControllerEntry(const QString& entry, bool connected) {
  static const QRegularExpression idAndName(QStringLiteral("^(\\d+) (.*)$"));
  const QRegularExpressionMatch m = idAndName.match(entry);
  QString spoken;
  if (!m.hasMatch()) {
    spoken = entry;
  } else if (m.captured(2).trimmed().isEmpty()) {
    spoken = QStringLiteral("no controller");
  } else {
    spoken = m.captured(2).trimmed() + QStringLiteral(", controller ") + m.captured(1);
  }
  if (!connected) spoken += QStringLiteral(", not connected");
  return spoken;
}

namespace {
void speakEntries(QComboBox* list, int first, int last) {
  bool currentChanged = false;
  for (int row = first; row <= last && row < list->count(); ++row) {
    const bool connected = !list->itemData(row, kDisconnectedRole).toBool();
    const QString spoken = spokenControllerEntry(list->itemText(row), connected);
    // The check ends the change that setting it would announce anew.
    if (list->itemData(row, Qt::AccessibleTextRole).toString() == spoken) continue;
    list->setItemData(row, spoken, Qt::AccessibleTextRole);
    currentChanged = currentChanged || row == list->currentIndex();
  }
  if (currentChanged && QAccessible::isActive()) {
    QAccessibleValueChangeEvent value(list, spokenControllerEntry(list->currentText(), true));
    QAccessible::updateAccessibility(&value);
  }
}

void selectCurrentEntry(QComboBox* list) {
  QItemSelectionModel* selection = list->view()->selectionModel();
  if (!selection) return;
  const QModelIndex current = list->model()->index(list->currentIndex(), list->modelColumn());
  if (current.isValid()) {
    selection->select(current, QItemSelectionModel::ClearAndSelect);
  } else {
    selection->clearSelection();
  }
}
}  // namespace

void speakControllerEntries(QComboBox* list) {
  QAbstractItemModel* model = list->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, list,
                   [list](const QModelIndex&, int first, int last) { speakEntries(list, first, last); });
  QObject::connect(model, &QAbstractItemModel::dataChanged, list,
                   [list](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                     if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(kDisconnectedRole)) return;
                     speakEntries(list, from.row(), to.row());
                   });
  QObject::connect(list, &QComboBox::currentIndexChanged, list, [list] { selectCurrentEntry(list); });
  speakEntries(list, 0, list->count() - 1);
  selectCurrentEntry(list);
}

void setControllerConnected(QComboBox* list, int row, bool connected) {
  if (row < 0 || row >= list->count()) return;
  if (list->itemData(row, kDisconnectedRole).toBool() == !connected) return;
  list->setItemData(row, connected ? QVariant() : QVariant(true), kDisconnectedRole);
}

SpokenNotice::SpokenNotice(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("liveReadouts"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
}

void SpokenNotice::say(const QString& text) {
  setAccessibleName(text);
  // Shown anew each time: a screen reader speaks a notification as it shows.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  emit said(text);
}

void installAccessibleInterfaces() {
  // The static's initializer runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(windowInterfaces);
    return true;
  }();
  (void)installed;
}

namespace {
// One observer for the program: Qt keeps a plain pointer to it.
std::vector<ValueAnnouncer*>& announcers() {
  static std::vector<ValueAnnouncer*> all;
  return all;
}
}  // namespace

ValueAnnouncer::ValueAnnouncer(std::vector<QLabel*> labels, QObject* parent, Announce announce, int intervalMs,
                               std::function<void()> afterLook)
    : QObject(parent),
      labels_(std::move(labels)),
      announced_(labels_.size()),
      announce_(std::move(announce)),
      afterLook_(std::move(afterLook)),
      timer_(new QTimer(this)) {
  if (!announce_) {
    announce_ = [](QLabel* label) {
      QAccessibleEvent name(label, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&name);
    };
  }
  timer_->setInterval(intervalMs);
  timer_->setTimerType(Qt::CoarseTimer);
  connect(timer_, &QTimer::timeout, this, [this] { announceChanges(); });
  for (std::size_t i = 0; i < labels_.size(); ++i) announced_[i] = labels_[i]->text();
  static AnnouncerActivation observer([](bool active) {
    for (ValueAnnouncer* a : announcers()) a->listen(active);
  });
  static const bool observing = [] {
    QAccessible::installActivationObserver(&observer);
    return true;
  }();
  (void)observing;
  announcers().push_back(this);
  listen(QAccessible::isActive());
}

ValueAnnouncer::~ValueAnnouncer() {
  auto& all = announcers();
  // Without this the observer would call listen on a destroyed announcer at the next switch.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Stopping keeps announced_ as it was, so a text that changed while inactive is announced on the
// first tick after restarting.
void ValueAnnouncer::listen(bool active) {
  if (active) {
    timer_->start();
  } else {
    timer_->stop();
  }
}

void ValueAnnouncer::announceChanges() {
  bool any = false;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const QString now = labels_[i]->text();
    if (now == announced_[i]) continue;
    announced_[i] = now;
    announce_(labels_[i]);
    any = true;
  }
  if (any && afterLook_) afterLook_();
}

LiveReadouts::LiveReadouts(std::vector<QLabel*> labels, SpokenNotice* notice, Say say)
    : QObject(notice), say_(std::move(say)) {
  if (!say_) say_ = [notice](const QString& text) { notice->say(text); };
  announcer_ = new ValueAnnouncer(
      std::move(labels), this,
      [this](QLabel* label) {
        // A cleared readout (its controller went away) is not worth a word.
        if (!label->text().isEmpty()) changed_ << spokenValueName(captionOf(label), label->text());
      },
      kIntervalMs, [this] {
        if (!changed_.isEmpty()) say_(changed_.join(QStringLiteral(", ")));
        changed_.clear();
      });
}

}  // namespace vornic::app
