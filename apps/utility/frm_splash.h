// frmSplash: the start picture, shown for one second before the main window.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace orvx::utility {

class FrmSplash : public QWidget {
  Q_OBJECT

 public:
  explicit FrmSplash(QWidget* parent = nullptr);

 signals:
  // The splash's second is over: the main window is to be shown (the splash closes next).
  void finished();

 private:
  void onTick();

  QLabel* lblVersion_;
  QTimer* tmrSplash_;
};

}  // namespace orvx::utility
