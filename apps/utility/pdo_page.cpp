/*
 * Builds the MISC page as two columns, one reading TxPDO and one writing RxPDO. Each button first
 * asks the library for the device's input or output size, then turns the address box into a byte
 * offset with itemOffset. It then calls the library with a width of 8, 16 or 32 bits taken from
 * the length list. Every library result is recorded with panel_.keep, and a non-zero result opens
 * the Error Detail box.
 */
#include "pdo_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "messages.h"
#include "named.h"
#include "sdo_files.h"

namespace orvx::utility {
namespace {

// The library addresses an item by a byte offset of 0 to 255 into the device's data.
constexpr int32_t kAddressableBytes = 256;

// The item index doubles as the exponent: index n means 2^n bytes per item and 8 << n bits.
QComboBox* lengthList(const char* name) {
  auto* list = named(new QComboBox, name);
  list->addItems({"0:8-bit", "1:16-bit", "2:32-bit"});
  return list;
}

QGroupBox* side(const char* caption, QLineEdit* address, QComboBox* length, QLineEdit* value,
                QPushButton* button) {
  auto* box = new QGroupBox(caption);
  auto* form = new QFormLayout(box);
  form->addRow("Address", address);
  form->addRow("Length", length);
  form->addRow("Value(HEX)", value);
  form->addRow(button);
  return box;
}

}  // namespace

PdoPage::PdoPage(TestPanel& panel) : panel_(panel) {
  tbxTxPDOAddr_ = named(new QLineEdit("0"), "tbxTxPDOAddr");
  cbxTxPDOLen_ = lengthList("cbxTxPDOLen");
  tbxTxPDOData_ = named(new QLineEdit, "tbxTxPDOData");
  // The TxPDO value box only shows what Read fetched.
  tbxTxPDOData_->setReadOnly(true);
  tbxRxPDOAddr_ = named(new QLineEdit("0"), "tbxRxPDOAddr");
  cbxRxPDOLen_ = lengthList("cbxRxPDOLen");
  tbxRxPDOData_ = named(new QLineEdit("0"), "tbxRxPDOData");
  auto* cmdGetTxPDO = named(new QPushButton("Read"), "cmdGetTxPDO");
  auto* cmdSetRxPDO = named(new QPushButton("Write"), "cmdSetRxPDO");
  connect(cmdGetTxPDO, &QPushButton::clicked, this, &PdoPage::onRead);
  connect(cmdSetRxPDO, &QPushButton::clicked, this, &PdoPage::onWrite);

  auto* framPDORW = named(new QGroupBox("PDO R/W"), "framPDORW");
  auto* sides = new QHBoxLayout(framPDORW);
  sides->addWidget(side("TxPDO (Input)", tbxTxPDOAddr_, cbxTxPDOLen_, tbxTxPDOData_, cmdGetTxPDO));
  sides->addWidget(side("RxPDO (Output)", tbxRxPDOAddr_, cbxRxPDOLen_, tbxRxPDOData_, cmdSetRxPDO));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(framPDORW);
  layout->addStretch();
}

// Example: with the 32-bit length (index 2) and 10 data bytes there are 2 items, so address 1
// gives offset 4. A size of 300 bytes is capped at 256, giving 64 items. With 0 bytes every
// address is refused and the message reads "[0--1]".
int PdoPage::itemOffset(QLineEdit* address, QComboBox* length, int32_t dataBytes) {
  const int itemBytes = 1 << std::max(0, length->currentIndex());
  const int32_t items = std::min(dataBytes, kAddressableBytes) / itemBytes;
  bool isNumber = false;
  const int value = address->text().trimmed().toShort(&isNumber);
  // items * itemBytes never exceeds 256, so the offset is at most 255 and fits the uint8_t that is
  // passed to the library.
  if (isNumber && value >= 0 && value < items) return value * itemBytes;
  showMessage(panel_.window, "Invalid Address [0-" + QString::number(items - 1) + "]");
  return -1;
}

int32_t PdoPage::dataBytes(bool inputs) {
  // The sizes are this panel's device's, whichever device the main window shows now.
  int32_t inputBytes = 0;
  int32_t outputBytes = 0;
  // Only the size on the requested side is used; the call's result is stored as the last result
  // but not checked here.
  panel_.keep(panel_.lib().getPdoSize(panel_.device, &inputBytes, &outputBytes));
  return inputs ? inputBytes : outputBytes;
}

void PdoPage::onRead() {
  const int offset = itemOffset(tbxTxPDOAddr_, cbxTxPDOLen_, dataBytes(true));
  if (offset < 0) return;
  // Index 0, 1 or 2 gives 8, 16 or 32 bits.
  const auto bits = static_cast<uint8_t>(8 << cbxTxPDOLen_->currentIndex());
  uint32_t value = 0;
  const int16_t result = panel_.keep(
      panel_.lib().getTxPdoObject(panel_.device, static_cast<uint8_t>(offset), bits, &value));
  // On failure the value box keeps its earlier text.
  if (result != 0) {
    showErrorDetail(panel_.window, panel_.context, "Receive TxPDO data exception", result,
                    "Receive TxPDO Address " + tbxTxPDOAddr_->text().trimmed() + " exception",
                    QMessageBox::Ok);
    return;
  }
  // Shown in upper-case hex without leading zeros: 255 reads "FF".
  tbxTxPDOData_->setText(QString::fromStdString(hexText(value)));
}

void PdoPage::onWrite() {
  const int offset = itemOffset(tbxRxPDOAddr_, cbxRxPDOLen_, dataBytes(false));
  if (offset < 0) return;
  bool isNumber = false;
  // Parsed as hex; empty text and anything above 32 bits fail. The value is not compared with the
  // chosen width here.
  const uint32_t value = tbxRxPDOData_->text().trimmed().toUInt(&isNumber, 16);
  if (!isNumber) {
    showMessage(panel_.window, "Invalid Value");
    return;
  }
  const auto bits = static_cast<uint8_t>(8 << cbxRxPDOLen_->currentIndex());
  const int16_t result = panel_.keep(
      panel_.lib().setRxPdoObject(panel_.device, static_cast<uint8_t>(offset), bits, value));
  if (result != 0) {
    showErrorDetail(panel_.window, panel_.context, "Send RxPDO data exception", result,
                    "Send RxPDO Address " + tbxRxPDOAddr_->text().trimmed() + " exception",
                    QMessageBox::Ok);
  }
}

}  // namespace orvx::utility
