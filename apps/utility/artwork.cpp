/*
 * Draws the utility's logo at run time with QPainter onto a transparent pixmap: a stylised module
 * on the left and two lines of text on the right. Every coordinate and font size is a fraction of
 * the requested size, so one drawing serves any size.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvx::utility {

namespace {

// The module's housing with its row of terminals and status lamps, in the left part.
void drawModule(QPainter& painter, qreal w, qreal h) {
  // The housing spans 6 to 36 % of the width and 12 to 88 % of the height; the band, lamps and
  // terminals below are placed relative to it.
  const QRectF housing(w * 0.06, h * 0.12, w * 0.30, h * 0.76);
  QLinearGradient grey(housing.topLeft(), housing.topRight());
  grey.setColorAt(0, QColor(236, 238, 242));
  grey.setColorAt(1, QColor(176, 182, 192));
  painter.setPen(QPen(QColor(90, 96, 106), 1.5));
  painter.setBrush(grey);
  painter.drawRoundedRect(housing, 6, 6);
  painter.setBrush(QColor(40, 110, 200));
  painter.drawRect(QRectF(housing.left(), housing.top() + h * 0.08, housing.width(), h * 0.1));
  for (int i = 0; i < 4; ++i) {
    // Four rows sit at 30, 43, 56 and 69 % of the height, with lamps alternating amber and green.
    const qreal y = housing.top() + h * (0.30 + 0.13 * i);
    painter.setBrush(i % 2 ? QColor(80, 200, 90) : QColor(250, 190, 40));
    painter.drawEllipse(QPointF(housing.left() + housing.width() * 0.28, y), h * 0.035, h * 0.035);
    painter.setBrush(QColor(120, 126, 136));
    painter.drawRect(QRectF(housing.left() + housing.width() * 0.5, y - h * 0.03,
                            housing.width() * 0.36, h * 0.06));
  }
}

void drawName(QPainter& painter, qreal w, qreal h) {
  QFont font("DejaVu Sans");
  font.setBold(true);
  // Pixel sizes follow the height: at 90 px high the name is 30 px and the subtitle 14 px.
  font.setPixelSize(static_cast<int>(h * 0.34));
  painter.setFont(font);
  painter.setPen(QColor(28, 72, 140));
  painter.drawText(QRectF(w * 0.40, 0, w * 0.60, h * 0.62), Qt::AlignLeft | Qt::AlignBottom,
                   "Pelmo");
  font.setBold(false);
  font.setPixelSize(static_cast<int>(h * 0.16));
  painter.setFont(font);
  painter.setPen(QColor(70, 76, 86));
  painter.drawText(QRectF(w * 0.41, h * 0.62, w * 0.59, h * 0.3), Qt::AlignLeft | Qt::AlignTop,
                   "EtherCAT Utility");
}

}  // namespace

QPixmap utilityLogo(QSize size) {
  QPixmap pixmap(size);
  // Filled transparent first, because a new QPixmap's content is undefined; only the drawing then
  // shows over the window's background.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  drawModule(painter, size.width(), size.height());
  drawName(painter, size.width(), size.height());
  return pixmap;
}

}  // namespace orvx::utility
