// frmSetSDOValue: enters a new value for one object of the settings window's grid.
#pragma once

#include <QDialog>

class QLineEdit;

namespace orvx::utility {

class FrmSetSDOValue : public QDialog {
  Q_OBJECT

 public:
  FrmSetSDOValue(const QString& name, const QString& index, const QString& subIndex,
                 const QString& value, QWidget* owner);

  // The value entered, a decimal 32-bit integer (the box takes nothing else).
  int32_t value() const;

 private:
  QLineEdit* tbxDecVal_;
};

}  // namespace orvx::utility
