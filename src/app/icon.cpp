#include "app/icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vornic::app {

QIcon vornicIcon() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pad;
    pad.addRoundedRect(QRectF(2, 9, 28, 15), 7, 7);
    p.fillPath(pad, QColor(40, 60, 150));
    p.setPen(QPen(QColor(15, 20, 60), 1));
    p.drawPath(pad);
    // Cross of the D-pad on the left, two buttons on the right.
    p.fillRect(QRectF(7, 15, 8, 3), Qt::white);
    p.fillRect(QRectF(9.5, 12.5, 3, 8), Qt::white);
    p.setBrush(QColor(230, 60, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(20, 12, 4, 4));
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(QRectF(24, 16, 4, 4));
    // The pointer it drives.
    QPainterPath arrow;
    arrow.moveTo(20, 1);
    arrow.lineTo(20, 11);
    arrow.lineTo(22.5, 8.5);
    arrow.lineTo(24.5, 12);
    arrow.lineTo(26, 11);
    arrow.lineTo(24, 7.5);
    arrow.lineTo(27.5, 7.5);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::black);
  }
  return QIcon(QPixmap::fromImage(image.convertToFormat(QImage::Format_Indexed8)));
}

}  // namespace vornic::app
