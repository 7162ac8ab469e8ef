// The test panel's MISC. page: frame framPDORW ("PDO R/W") reads an item of the device's
// inputs (TxPDO) and writes an item of its outputs (RxPDO), 8, 16 or 32 bits at an address
// counted in items of that size.
#pragma once

#include <QWidget>

#include "test_panel.h"

class QComboBox;
class QLineEdit;

namespace orvx::utility {

class PdoPage : public QWidget {
  Q_OBJECT

 public:
  explicit PdoPage(TestPanel& panel);

 private:
  void onRead();
  void onWrite();
  // The byte offset of the item at the address box of the given length list, or -1 after the
  // "Invalid Address" message. `dataBytes` is the size of the device's data on that side.
  int itemOffset(QLineEdit* address, QComboBox* length, int32_t dataBytes);
  // The size of the device's inputs or outputs in bytes.
  int32_t dataBytes(bool inputs);

  TestPanel& panel_;
  QLineEdit* tbxTxPDOAddr_;
  QComboBox* cbxTxPDOLen_;
  QLineEdit* tbxTxPDOData_;
  QLineEdit* tbxRxPDOAddr_;
  QComboBox* cbxRxPDOLen_;
  QLineEdit* tbxRxPDOData_;
};

}  // namespace orvx::utility
