#pragma once
// What a screen reader is told about the window's own kinds of controls: the
// labels that show a live value say which value it is and what it is now, the
// clickable labels say that they can be activated, and the controller list is
// named for what it holds rather than for its current entry.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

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

// Installs the window's accessible interfaces, once per program.
void installAccessibleInterfaces();

// Tells assistive technology of changed values, each label at most a few times
// a second however often it changes (the joystick test changes its labels up
// to 200 times a second). Runs only while assistive technology listens.
class ValueAnnouncer final : public QObject {
  Q_OBJECT
 public:
  using Announce = std::function<void(QLabel*)>;
  // `announce` tells of one changed label; by default, assistive technology.
  ValueAnnouncer(std::vector<QLabel*> labels, QObject* parent, Announce announce = {});
  ~ValueAnnouncer() override;
  static constexpr int kIntervalMs = 250;
  // Announces what changed since the last look (the timer calls this).
  void announceChanges();

 private:
  void listen(bool active);
  std::vector<QLabel*> labels_;
  std::vector<QString> announced_;
  Announce announce_;
  QTimer* timer_;
};

}  // namespace vornic::app
