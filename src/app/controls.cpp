#include "app/controls.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>
#include <algorithm>

namespace vornic::app {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

SpinScrollBar::SpinScrollBar(int lowest, int highest, int arrowStep, int initial, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent) {
  setRange(lowest, highest);
  setSingleStep(arrowStep);
  setPageStep(1);
  setValue(initial);
  setInvertedAppearance(true);  // the highest value at the top
  setFocusPolicy(Qt::StrongFocus);
  // A scroll bar's upper arrow lowers its value; a spin button's raises it. The
  // position may be adjusted here before the value is taken from it.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    int step = 0;
    switch (action) {
      case SliderSingleStepSub:
        step = singleStep();
        break;
      case SliderSingleStepAdd:
        step = -singleStep();
        break;
      case SliderPageStepSub:
        step = pageStep();
        break;
      case SliderPageStepAdd:
        step = -pageStep();
        break;
      // Home goes to the top, where the highest value is; End to the bottom.
      case SliderToMinimum:
        setSliderPosition(maximum());
        return;
      case SliderToMaximum:
        setSliderPosition(minimum());
        return;
      default:
        return;
    }
    setSliderPosition(std::clamp(value() + step, minimum(), maximum()));
  });
}

void SpinScrollBar::wheelEvent(QWheelEvent* event) {
  constexpr int kNotch = 120;
  const QPoint angle = event->angleDelta();
  if (angle.y() == 0 || std::abs(angle.x()) > std::abs(angle.y())) {
    event->ignore();
    return;
  }
  event->accept();
  // A fine-grained wheel sends parts of a notch: count them up to whole ones.
  wheelRemainder_ += angle.y();
  const int notches = wheelRemainder_ / kNotch;
  wheelRemainder_ -= notches * kNotch;
  for (int i = 0; i < std::abs(notches); ++i) {
    triggerAction(notches > 0 ? SliderSingleStepSub : SliderSingleStepAdd);
  }
}

}  // namespace vornic::app
