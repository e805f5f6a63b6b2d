/*
 * Gives screen readers a purposeful name for chosen widgets and tells them when shown values
 * change. setSpokenCaption marks a widget with a dynamic property; the factory windowInterfaces,
 * once installed, builds one of three custom interfaces for marked widgets and leaves the others
 * to Qt. Those interfaces read caption and text afresh on each query, so they hold no copy that
 * could go stale. Separately, ValueAnnouncer polls its labels on a timer that runs only while
 * accessibility is active, and reports each label whose text differs from the last one seen.
 */
#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "app/controls.h"

namespace vornic::app {

namespace {
// Serves both as the caption's storage and as the mark the factory looks for, so setter and
// factory must use this same key.
constexpr char kSpokenCaption[] = "vornicSpokenCaption";

QString captionOf(const QObject* control) { return control->property(kSpokenCaption).toString(); }

// A label that shows a value: named after what it shows, with the value in it.
class ValueLabelAccessible final : public QAccessibleWidget {
 public:
  explicit ValueLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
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
        // With an empty caption the label's own text is the name, and the value stays empty so
        // that the same text is not given twice.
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
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(action);
  }
};

// The controller list: Qt names a list-only combo box after its current entry
// on this platform, which tells nothing of what the list is for.
class NamedComboAccessible final : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return captionOf(combo());
      case QAccessible::Value:
        return combo()->currentText();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  int childCount() const override { return 1; }
  // The one child is the popup's view, at index 0; indexOfChild must stay the inverse of this,
  // giving -1 for anything else.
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

// Returning null makes Qt fall back to its own interface. ClickLabel is tested before QLabel, so a
// widget that matches both gets the interface with the press action.
QAccessibleInterface* windowInterfaces(const QString& /*className*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // The test is for the property's presence, not its text: a widget marked with an empty caption
  // still counts as marked, and the role choice below relies on that.
  if (!widget || !widget->property(kSpokenCaption).isValid()) return nullptr;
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

// announced_ takes its size from labels_, not from the moved-from parameter, so the class must
// declare labels_ before announced_. The labels are plain pointers read on every tick and must
// outlive the ticking.
ValueAnnouncer::ValueAnnouncer(std::vector<QLabel*> labels, QObject* parent, Announce announce)
    : QObject(parent),
      labels_(std::move(labels)),
      announced_(labels_.size()),
      announce_(std::move(announce)),
      timer_(new QTimer(this)) {
  if (!announce_) {
    announce_ = [](QLabel* label) {
      // The value is part of a captioned label's name, so a new value is reported as a name
      // change.
      QAccessibleEvent name(label, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&name);
    };
  }
  timer_->setInterval(kIntervalMs);
  timer_->setTimerType(Qt::CoarseTimer);
  connect(timer_, &QTimer::timeout, this, [this] { announceChanges(); });
  // Starting from the current texts keeps the first tick from announcing values that have not
  // changed.
  for (std::size_t i = 0; i < labels_.size(); ++i) announced_[i] = labels_[i]->text();
  static AnnouncerActivation observer([](bool active) {
    // The lambda captures nothing and walks the shared list, because the static observer outlives
    // the announcer whose constructor first created it.
    for (ValueAnnouncer* a : announcers()) a->listen(active);
  });
  static const bool observing = [] {
    QAccessible::installActivationObserver(&observer);
    return true;
  }();
  (void)observing;
  announcers().push_back(this);
  // The observer hears only of later switches, so the present state has to be asked for here.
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

// Changes between two ticks merge: 3 to 4 to 5 is announced once, and 3 to 4 and back to 3 not at
// all.
void ValueAnnouncer::announceChanges() {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const QString now = labels_[i]->text();
    if (now == announced_[i]) continue;
    announced_[i] = now;
    announce_(labels_[i]);
  }
}

}  // namespace vornic::app
