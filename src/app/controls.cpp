#include "app/controls.h"

#include <QMouseEvent>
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
      default:
        return;
    }
    setSliderPosition(std::clamp(value() + step, minimum(), maximum()));
  });
}

}  // namespace vornic::app
