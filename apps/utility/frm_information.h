// frmInformation: the selected device's power values, process-data sizes and versions. The main
// window fills it at each device selection and shows it on request.
#pragma once

#include <QDialog>

class QLineEdit;

namespace orvx::utility {

class FrmInformation : public QDialog {
  Q_OBJECT

 public:
  explicit FrmInformation(QWidget* owner);

  QLineEdit* tbxP0V;
  QLineEdit* tbxP1V;
  QLineEdit* tbxBusCur;
  QLineEdit* tbxRxPDOSize;
  QLineEdit* tbxTxPDOSize;
  QLineEdit* tbxFWVer;
  QLineEdit* tbxHWver;
};

}  // namespace orvx::utility
