/*
 * Paints the tools' picture at run time instead of loading it. toolPicture starts from a
 * transparent pixmap and draws a green rounded board with gold traces. It then draws a dark chip
 * centred on the board, with pins, a pin-1 dot and an "EEPROM" label. All sizes are fractions of
 * the requested size, so any size keeps the same proportions.
 */
#include "tool_artwork.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvx::tools {
namespace {

void drawBoard(QPainter& painter, const QRectF& area) {
  QLinearGradient green(area.topLeft(), area.bottomRight());
  green.setColorAt(0, QColor(38, 120, 74));
  green.setColorAt(1, QColor(22, 84, 52));
  painter.setPen(QPen(QColor(16, 60, 38), 1.5));
  painter.setBrush(green);
  painter.drawRoundedRect(area, 8, 8);
  painter.setPen(QPen(QColor(200, 170, 80), 2));
  // There are three traces, at a quarter, half and three quarters of the height. Each runs 22% of
  // the width in from both sides, which leaves the middle free for the chip.
  for (int i = 1; i <= 3; ++i) {
    const qreal y = area.top() + area.height() * i / 4.0;
    painter.drawLine(QPointF(area.left() + 6, y), QPointF(area.left() + area.width() * 0.22, y));
    painter.drawLine(QPointF(area.right() - area.width() * 0.22, y), QPointF(area.right() - 6, y));
  }
}

void drawChip(QPainter& painter, const QRectF& body) {
  painter.setPen(QPen(QColor(190, 194, 200), 2));
  for (int pin = 0; pin < 4; ++pin) {
    // Pins sit at the centres of four equal bands: (pin + 0.5) / 4 gives 12.5%, 37.5%, 62.5% and
    // 87.5% of the chip's height.
    const qreal y = body.top() + body.height() * (pin + 0.5) / 4.0;
    painter.drawLine(QPointF(body.left() - body.width() * 0.12, y), QPointF(body.left(), y));
    painter.drawLine(QPointF(body.right(), y), QPointF(body.right() + body.width() * 0.12, y));
  }
  painter.setPen(QPen(QColor(10, 10, 12), 1));
  painter.setBrush(QColor(36, 38, 44));
  painter.drawRoundedRect(body, 3, 3);
  painter.setBrush(QColor(70, 72, 80));
  painter.drawEllipse(QPointF(body.left() + body.width() * 0.15, body.top() + body.width() * 0.15),
                      body.width() * 0.05, body.width() * 0.05);
  QFont font("DejaVu Sans");
  font.setBold(true);
  // The label is a fifth of the chip's height. For the 200×110 picture the board is 196×106, the
  // chip is 63.6 high and the font is 12 pixels.
  font.setPixelSize(static_cast<int>(body.height() * 0.2));
  painter.setFont(font);
  painter.setPen(QColor(220, 222, 228));
  painter.drawText(body, Qt::AlignCenter, "EEPROM");
}

}  // namespace

QPixmap toolPicture(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A 2-pixel margin on each side keeps the board's outline inside the pixmap.
  const QRectF area(2, 2, size.width() - 4, size.height() - 4);
  drawBoard(painter, area);
  // The chip is 48% of the board's width and spans 20% to 80% of its height; at 200×110 that is
  // about 94 pixels wide.
  const qreal width = area.width() * 0.48;
  drawChip(painter, QRectF(area.center().x() - width / 2, area.top() + area.height() * 0.2, width,
                           area.height() * 0.6));
  return pixmap;
}

}  // namespace orvx::tools
