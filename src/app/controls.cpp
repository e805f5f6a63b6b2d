#include "app/controls.h"

#include "app/link_colour.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace vornic::app {

void drawFocusFrame(QWidget* widget, QPainter& painter, const QRect& area) {
  // Two pixels in a colour that stands out on this palette: the style's own
  // frame is a faint line on some of them.
  constexpr int kWidth = 2;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(focusIndicatorColour(widget->palette()));
  const QRect r = area.normalized();
  painter.drawRect(r.left(), r.top(), r.width(), kWidth);
  painter.drawRect(r.left(), r.bottom() - kWidth + 1, r.width(), kWidth);
  painter.drawRect(r.left(), r.top(), kWidth, r.height());
  painter.drawRect(r.right() - kWidth + 1, r.top(), kWidth, r.height());
  painter.restore();
}

FocusRing::FocusRing(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("focusRing"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusRing::follow(QWidget* focused) {
  if (target_) target_->removeEventFilter(this);
  target_ = nullptr;
  const bool drawsItsOwn = qobject_cast<ClickLabel*>(focused) || qobject_cast<SpinScrollBar*>(focused) ||
                           qobject_cast<FocusFramedListView*>(focused);
  if (!focused || drawsItsOwn || focused->window() != window_ || !focused->parentWidget()) {
    hide();
    return;
  }
  target_ = focused;
  target_->installEventFilter(this);
  setParent(focused->parentWidget());
  setGeometry(focused->geometry());
  raise();
  show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    setGeometry(target_->geometry());
  } else if (watched == target_ && event->type() == QEvent::Hide) {
    hide();
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (!target_) return;
  QPainter painter(this);
  drawFocusFrame(target_, painter, rect());
}

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) { setFocusPolicy(Qt::StrongFocus); }

QString ClickLabel::liveToolTip() const {
  if (!captionFitted_) return toolTip();
  return toolTip() + QStringLiteral("\nNow: ") + text();
}

bool ClickLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), liveToolTip(), this);
    return true;
  }
  return QLabel::event(event);
}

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

// As a push button: Enter acts when pressed, Space when let go.
void ClickLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      emit clicked();
      return;
    case Qt::Key_Space:
      event->accept();
      if (!event->isAutoRepeat()) spaceDown_ = true;
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void ClickLabel::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    event->accept();
    if (spaceDown_) {
      spaceDown_ = false;
      emit clicked();
    }
    return;
  }
  QLabel::keyReleaseEvent(event);
}

FittedCaption fitCaption(const QString& caption, const QFont& font, int width) {
  FittedCaption fitted{font, caption};
  const auto fits = [&] { return QFontMetrics(fitted.font).horizontalAdvance(fitted.text) <= width; };
  if (fits()) return fitted;
  // Narrower, down to half the width, but never smaller: a code drawn below the
  // size of the window's text cannot be read. What does not fit then is elided;
  // the whole value is in the tooltip and in what a screen reader hears.
  constexpr int kNarrowest = 50;
  const int stretch = font.stretch() > 0 ? font.stretch() : 100;
  for (int s = stretch - 5; s >= kNarrowest; s -= 5) {
    fitted.font.setStretch(s);
    if (fits()) return fitted;
  }
  fitted.text = QFontMetrics(fitted.font).elidedText(caption, Qt::ElideRight, width);
  return fitted;
}

void ClickLabel::paintEvent(QPaintEvent* event) {
  if (!captionFitted_) {
    QLabel::paintEvent(event);
  } else {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect();
    const FittedCaption fitted = fitCaption(text(), font(), area.width());
    painter.setFont(fitted.font);
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), fitted.text,
                          foregroundRole());
  }
  if (hasFocus()) {
    QPainter painter(this);
    // Only the part that shows: the contact label lies partly under a frame.
    const QRect shown = visibleRegion().boundingRect();
    drawFocusFrame(this, painter, (shown.isEmpty() ? rect() : shown).adjusted(1, 1, -1, -1));
  }
}

SpinScrollBar::SpinScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  setPageStep(1);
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

void SpinScrollBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  drawFocusFrame(this, painter, rect());
}

void FocusFramedListView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  // With an entry current, the view draws the focus on it.
  if (!hasFocus() || currentIndex().isValid()) return;
  QPainter painter(viewport());
  drawFocusFrame(this, painter, viewport()->rect().adjusted(1, 1, -1, -1));
}

void FocusFramedListView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  viewport()->update();
}

void FocusFramedListView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

}  // namespace vornic::app
