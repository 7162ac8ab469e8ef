/*
 * Lays out the device-information dialog as two group boxes of labelled, read-only boxes. The
 * dialog reads nothing itself; its owner writes the box texts through the public pointers.
 */
#include "frm_information.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvx::utility {
namespace {

// The box is placed in its caption's row, and the returned pointer is the only handle the dialog
// keeps to it.
QLineEdit* addField(QFormLayout* form, const char* name, const char* caption) {
  auto* box = new QLineEdit;
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setMinimumWidth(180);
  form->addRow(caption, box);
  return box;
}

}  // namespace

FrmInformation::FrmInformation(QWidget* owner) : QDialog(owner) {
  setObjectName("frmInformation");
  setWindowTitle("Device Information");

  auto* frmPowerInfo = new QGroupBox("Power Information", this);
  frmPowerInfo->setObjectName("frmPowerInfo");
  auto* power = new QFormLayout(frmPowerInfo);
  tbxP0V = addField(power, "tbxP0V", "Power 0 Voltage (V)");
  tbxP1V = addField(power, "tbxP1V", "Power 1 Voltage (V)");
  tbxBusCur = addField(power, "tbxBusCur", "Bus Current(A)");

  auto* frame1 = new QGroupBox("Device Information", this);
  frame1->setObjectName("Frame1");
  auto* device = new QFormLayout(frame1);
  // The captions pair Rx with the output data and Tx with the input data.
  tbxRxPDOSize = addField(device, "tbxRxPDOSize", "Output Data Size(Bytes)");
  tbxTxPDOSize = addField(device, "tbxTxPDOSize", "Input Data Size(Bytes)");
  tbxFWVer = addField(device, "tbxFWVer", "Firmware Version");
  tbxHWver = addField(device, "tbxHWver", "Hardware Version");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frmPowerInfo);
  layout->addWidget(frame1);
}

}  // namespace orvx::utility
