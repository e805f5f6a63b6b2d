#pragma once
// The widgets the window needs that Qt lacks as such.
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>

namespace vornic::app {

// A label with a click event. It takes the focus and answers Enter and Space as
// a button does, so that everything it offers is reachable without a mouse.
class ClickLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit ClickLabel(QWidget* parent);
  // The caption is fitted to the box on one line (narrower, then elided, never
  // smaller), for boxes too small for the values they may hold.
  void setCaptionFitted(bool fitted) { captionFitted_ = fitted; }
  // The tooltip: what the label does, and with a fitted caption its whole value.
  QString liveToolTip() const;
  // As a click: what Enter, Space and a screen reader's action do.
  void activate() { emit clicked(); }
 signals:
  void clicked();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
  bool spaceDown_ = false;
  bool captionFitted_ = false;
};

// How a caption too wide for its box is shown: the font it is drawn in (the
// given one, narrower if need be, never smaller), and the text (the whole
// caption when it fits so, else elided).
struct FittedCaption {
  QFont font;
  QString text;
};
FittedCaption fitCaption(const QString& caption, const QFont& font, int width);

// A check box that answers a click anywhere on its box, not only on its text.
class WholeBoxCheckBox final : public QCheckBox {
  Q_OBJECT
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A vertical scroll bar used as a spin button: the upper arrow raises the value.
// Its range, arrow step and value are set as on any scroll bar.
class SpinScrollBar final : public QScrollBar {
  Q_OBJECT
 public:
  explicit SpinScrollBar(QWidget* parent);

 protected:
  // A wheel notch up is a click on the upper arrow, as on a spin box.
  void wheelEvent(QWheelEvent* event) override;
  // Styles draw no focus on a scroll bar; a spin button needs one.
  void paintEvent(QPaintEvent* event) override;

 private:
  int wheelRemainder_ = 0;  // eighths of a degree short of a whole notch
};

// A list that shows the focus even while it has no entry to put it on.
class FocusFramedListView final : public QListView {
  Q_OBJECT
 public:
  using QListView::QListView;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// A frame over the control that has the focus, for the controls whose style
// draws the focus too faintly on some palettes (buttons, check boxes, text
// boxes, lists); the window's own kinds of controls draw theirs themselves.
// It follows the focus inside `window` and lets every click through.
class FocusRing final : public QWidget {
  Q_OBJECT
 public:
  explicit FocusRing(QWidget* window);
  QWidget* target() const { return target_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(QWidget* focused);
  QWidget* window_;
  QPointer<QWidget> target_;
};

// Draws a focus frame that stands out on the widget's palette around `area`.
void drawFocusFrame(QWidget* widget, QPainter& painter, const QRect& area);

}  // namespace vornic::app
