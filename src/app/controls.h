#pragma once
// The two widgets the window needs that Qt lacks as such.
#include <QLabel>
#include <QScrollBar>

namespace vornic::app {

// A label with a click event.
class ClickLabel final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A vertical scroll bar used as a spin button: the upper arrow raises the value.
class SpinScrollBar final : public QScrollBar {
  Q_OBJECT
 public:
  SpinScrollBar(int lowest, int highest, int arrowStep, int initial, QWidget* parent);

 protected:
  // A wheel notch up is a click on the upper arrow, as on a spin box.
  void wheelEvent(QWheelEvent* event) override;

 private:
  int wheelRemainder_ = 0;  // eighths of a degree short of a whole notch
};

}  // namespace vornic::app
