/*
 * Draws a custom push button entirely in paintEvent and picks its colours from the button's
 * current state on every paint. The hover attribute set in the constructor makes mouse enter and
 * leave trigger repaints, and the size hints leave room for the bold caption.
 */
#include "candy_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

namespace orvx::utility {
namespace {

constexpr qreal kRadius = 9;
constexpr int kPadding = 14;

struct Scheme {
  QColor top, bottom, border, text;
};

// Blue candy; lighter under the mouse, darker while pressed, grey when disabled.
Scheme schemeOf(const QAbstractButton& button) {
  // Disabled is tested first, so a disabled button never shows pressed or hover colours; pressed
  // wins over hover.
  if (!button.isEnabled())
    return {{225, 228, 232}, {196, 200, 206}, {160, 164, 170}, {128, 132, 138}};
  if (button.isDown()) return {{38, 92, 170}, {70, 140, 220}, {24, 60, 120}, Qt::white};
  if (button.underMouse()) return {{140, 196, 255}, {58, 132, 224}, {30, 80, 150}, Qt::white};
  return {{112, 176, 248}, {40, 110, 200}, {28, 72, 140}, Qt::white};
}

}  // namespace

CandyButton::CandyButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);  // an "&" in the caption also makes the access key
  // Without WA_Hover the widget would not repaint on mouse enter and leave, and the hover colours
  // would never appear.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

QSize CandyButton::sizeHint() const {
  const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
  // The button is at least 96 × 34: a 60 px caption gives 60 + 28 = 88, raised to 96, and a 100 px
  // caption gives 128.
  return {std::max(96, caption.width() + 2 * kPadding), std::max(34, caption.height() + 16)};
}

QSize CandyButton::minimumSizeHint() const {
  // Equal to sizeHint, so layouts never squeeze the button below its caption's room.
  return sizeHint();
}

void CandyButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Scheme scheme = schemeOf(*this);
  // Inset by 1.5 so the 1.2-wide border is not clipped at the widget's edge.
  QRectF body = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // While pressed, the body moves down one pixel to look pushed in.
  if (isDown()) body.translate(0, 1);

  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  fill.setColorAt(0, scheme.top);
  fill.setColorAt(1, scheme.bottom);
  painter.setPen(QPen(scheme.border, 1.2));
  painter.setBrush(fill);
  painter.drawRoundedRect(body, kRadius, kRadius);

  // The candy's gloss: a pale band over the upper half.
  QRectF gloss = body.adjusted(3, 2, -3, -body.height() / 2);
  QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
  shine.setColorAt(0, QColor(255, 255, 255, isEnabled() ? 150 : 90));
  shine.setColorAt(1, QColor(255, 255, 255, 10));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shine);
  painter.drawRoundedRect(gloss, kRadius - 3, kRadius - 3);

  if (hasFocus()) {
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body.adjusted(4, 4, -4, -4), kRadius - 4, kRadius - 4);
  }

  painter.setPen(scheme.text);
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  // Drawn in bold with TextShowMnemonic, so the access-key letter after an & is underlined and the
  // & itself is hidden.
  painter.drawText(body, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

}  // namespace orvx::utility
