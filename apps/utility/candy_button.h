// The utility's command button: a rounded, glossy push button of our own drawing with a caption
// whose "&" marks the access key, an enabled state and a click.
#pragma once

#include <QAbstractButton>

namespace orvx::utility {

class CandyButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CandyButton(const QString& caption, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvx::utility
