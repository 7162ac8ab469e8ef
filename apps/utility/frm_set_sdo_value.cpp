/*
 * Modal dialog that shows an object's name, index and subindex read-only and takes a new decimal
 * value in an editable box. The OK button accepts only when the box holds a number the validator
 * allows, and value() then gives that number to the caller that ran exec().
 */
#include "frm_set_sdo_value.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

namespace orvx::utility {
namespace {

QLineEdit* field(const char* name, const QString& text, bool readOnly) {
  auto* box = new QLineEdit(text);
  box->setObjectName(name);
  box->setReadOnly(readOnly);
  return box;
}

}  // namespace

FrmSetSDOValue::FrmSetSDOValue(const QString& name, const QString& index, const QString& subIndex,
                               const QString& value, QWidget* owner)
    : QDialog(owner) {
  setObjectName("frmSetSDOValue");
  setWindowTitle("Set Value Dialog");
  auto* tbxSdoIndex = field("tbxSdoIndex", index, true);
  auto* tbxSdoSub = field("tbxSdoSub", subIndex, true);
  tbxDecVal_ = field("tbxDecVal", value, false);
  // The validator keeps the box to the signed 32-bit range; partial input such as "-" or an empty
  // box is not acceptable.
  tbxDecVal_->setValidator(new QIntValidator(INT32_MIN, INT32_MAX, tbxDecVal_));
  auto* address = new QHBoxLayout;
  address->addWidget(tbxSdoIndex);
  address->addWidget(tbxSdoSub);

  auto* okButton = new QPushButton("OK");
  okButton->setObjectName("OKButton");
  // As the default button, OK is also pressed by Enter in the value box, so Enter goes through the
  // same check.
  okButton->setDefault(true);
  auto* cancelButton = new QPushButton("Cancel");
  cancelButton->setObjectName("CancelButton");
  // A click with unacceptable input leaves the dialog open, so an accepted dialog's value() parses
  // a complete number.
  connect(okButton, &QPushButton::clicked, this, [this] {
    if (tbxDecVal_->hasAcceptableInput()) accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);

  auto* form = new QFormLayout(this);
  form->addRow("NAME", field("tbxName", name, true));
  form->addRow("INDEX:SUB", address);
  form->addRow("Dec:", tbxDecVal_);
  form->addRow(buttons);
}

int32_t FrmSetSDOValue::value() const {
  return tbxDecVal_->text().toInt();
}

}  // namespace orvx::utility
