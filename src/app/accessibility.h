#pragma once
// What a screen reader is told about the window's own kinds of controls: the
// labels that show a live value say which value it is and what it is now, the
// clickable labels say that they can be activated, every label offers its text
// to be read word by word, and the controller list is named for what it holds,
// with its current entry as its value.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QTimer;
class QWidget;

namespace vornic::app {

// Marks a control with the caption that a screen reader speaks for it; a label
// so marked is spoken as "caption: value".
void setSpokenCaption(QWidget* control, const QString& caption);
// The name a screen reader hears for a value label: "Left/Right: 32767", or the
// caption alone while the label is empty.
QString spokenValueName(const QString& caption, const QString& value);

// A button that stays pressed while what it switches runs: a screen reader
// speaks its state as it switches, and its actions click it.
void makeToggle(QAbstractButton* button);

// A plain label: read by its caption, with its text offered as text.
void markAsPlainLabel(QLabel* label);

// How a device list entry ("0 Pad") is spoken: "Pad, controller 0"; the
// nameless entry "0 " is "no controller"; a controller that went away adds
// ", not connected".
QString spokenControllerEntry(const QString& entry, bool connected);
// Keeps what a screen reader hears for each entry of the list in step with its
// text and with whether its controller is connected, and keeps the current
// entry selected in the list's view, so that it carries the selected state.
void speakControllerEntries(QComboBox* list);
// Marks entry `row` of the list as connected or not (a read of its controller
// said so); the entry's visible text stays.
void setControllerConnected(QComboBox* list, int row, bool connected);

// Installs the window's accessible interfaces, once per program.
void installAccessibleInterfaces();

// A control of no size that assistive technology hears as a notification each
// time it is given something to say: how changes away from the focus are told
// (the screen reader speaks name changes only for the focused control).
class SpokenNotice final : public QWidget {
  Q_OBJECT
 public:
  explicit SpokenNotice(QWidget* parent);
  void say(const QString& text);

 signals:
  // Each notice given, as it is given.
  void said(const QString& text);
};

// Tells assistive technology of changed values, each label at most a few times
// a second however often it changes (the joystick test changes its labels up
// to 200 times a second). Runs only while assistive technology listens.
class ValueAnnouncer final : public QObject {
  Q_OBJECT
 public:
  using Announce = std::function<void(QLabel*)>;
  // `announce` tells of one changed label; by default, assistive technology.
  // `afterLook`, when given, runs after each look that found a change.
  ValueAnnouncer(std::vector<QLabel*> labels, QObject* parent, Announce announce = {},
                 int intervalMs = kIntervalMs, std::function<void()> afterLook = {});
  ~ValueAnnouncer() override;
  static constexpr int kIntervalMs = 250;
  // Announces what changed since the last look (the timer calls this).
  void announceChanges();

 private:
  void listen(bool active);
  std::vector<QLabel*> labels_;
  std::vector<QString> announced_;
  Announce announce_;
  std::function<void()> afterLook_;
  QTimer* timer_;
};

// The joystick test's readouts as a polite live region: what changed since the
// last look, each as its spoken name ("Left/Right: 0, Button: 1"), said in one
// notice at most twice a second, and only while assistive technology listens.
class LiveReadouts final : public QObject {
  Q_OBJECT
 public:
  using Say = std::function<void(const QString&)>;
  // `say` speaks one notice; by default `notice` says it.
  LiveReadouts(std::vector<QLabel*> labels, SpokenNotice* notice, Say say = {});
  static constexpr int kIntervalMs = 500;
  void announceChanges() { announcer_->announceChanges(); }

 private:
  QStringList changed_;
  Say say_;
  ValueAnnouncer* announcer_;
};

}  // namespace vornic::app
