/*
 * Builds the analog-output page from two group boxes, voltage and current, made by one class that
 * an OutputKind configures: object names, ranges, the library's write function and texts. Choosing
 * a range rescales the scroll bar in tenths and sends its middle once. Each scroll step writes the
 * value into the box and sends it, and OUTPUT sends whatever the box holds. send turns the value
 * into a code for the range's full scale and calls the kind's write member through the panel's
 * library. setChannelCounts hides a group whose device has no such channels.
 */
#include "analog_output_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "candy_button.h"
#include "messages.h"
#include "named.h"

namespace orvx::utility {
namespace {

// The scroll bars count tenths of a volt (milliampere).
constexpr int kStepsPerUnit = 10;

// The fields follow OutputKind's order. The member-function pointer is what send calls through
// panel_.lib().
const OutputKind kVoltage{"Fam_AO",
                          "Voltage Output",
                          "cbxAOVoltageChannel",
                          "cbxAOVoltageRange",
                          "VScrollV",
                          "tbxAOVoltage",
                          "cmdVoltageOut",
                          voltageOutputRanges(),
                          &app::LibraryTable::writeAoVoltageH,
                          "Run Zolq_ConfigAO and Zolq_WriteAOVoltage function",
                          "Analog output voltage channel "};
const OutputKind kCurrent{"Fam_AOCurrent",
                          "Current Output",
                          "cbxAOCurrentChannel",
                          "cbxAOCurrentRange",
                          "VScrollC",
                          "tbxAOCurrent",
                          "cmdCurrentOut",
                          currentOutputRanges(),
                          &app::LibraryTable::writeAoCurrentH,
                          "Run Zolq_ConfigAO and Zolq_WriteAOCurrent function",
                          "Analog output current channel "};

}  // namespace

AnalogOutputGroup::AnalogOutputGroup(TestPanel& panel, const OutputKind& kind)
    : QGroupBox(kind.caption), panel_(panel), kind_(kind) {
  setObjectName(kind.frame);
  channels_ = named(new QComboBox, kind.channelList);
  ranges_ = named(new QComboBox, kind.rangeList);
  // The ranges are listed with none selected, so nothing is written until the user picks one.
  for (const AnalogOutputRange& range : kind.ranges) ranges_->addItem(range.text);
  ranges_->setCurrentIndex(-1);
  scroll_ = named(new QScrollBar(Qt::Vertical), kind.scrollBar);
  scroll_->setInvertedAppearance(true);  // the full scale at the top
  // The values before any range: 0 to 100 tenths, with 25 matching the box's "2.5". These are set
  // before the connect, so nothing is sent.
  scroll_->setRange(0, 100);
  scroll_->setValue(25);
  scroll_->setFixedHeight(160);
  value_ = named(new QLineEdit("2.5"), kind.valueBox);
  value_->setMaximumWidth(90);
  auto* output = named(new CandyButton("&OUTPUT"), kind.button);

  auto* form = new QFormLayout;
  form->addRow("Channel", channels_);
  form->addRow("Range", ranges_);
  form->addRow("Value", value_);
  form->addRow(output);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(12);
  layout->addWidget(scroll_, 0, Qt::AlignTop);
  setFixedWidth(380);

  connect(ranges_, &QComboBox::currentIndexChanged, this, &AnalogOutputGroup::onRange);
  connect(scroll_, &QScrollBar::valueChanged, this, &AnalogOutputGroup::onScroll);
  connect(output, &CandyButton::clicked, this, &AnalogOutputGroup::send);
}

void AnalogOutputGroup::setChannelCount(unsigned count) {
  // Zero channels leave the list empty, and the group disabled and hidden. Otherwise channel 0 is
  // selected.
  channels_->clear();
  for (unsigned c = 0; c < count; ++c) channels_->addItem(QString::number(c));
  channels_->setCurrentIndex(count > 0 ? 0 : -1);
  setEnabled(count > 0);
  setVisible(count > 0);
}

void AnalogOutputGroup::onRange(int position) {
  if (position < 0 || position >= static_cast<int>(kind_.ranges.size())) return;
  minimum_ = kind_.ranges[position].minimum;
  fullScale_ = kind_.ranges[position].fullScale;
  // For example, a range of -10 to 10 V gives the bar -100 to 100 with middle 0. A range of 0 to
  // 20 mA gives 0 to 200 with middle 100, so "10" is sent.
  const int middle = static_cast<int>((fullScale_ + minimum_) * kStepsPerUnit / 2);
  // Moved without sending on the way; the output then goes out once, at the middle.
  scroll_->blockSignals(true);
  scroll_->setRange(static_cast<int>(minimum_ * kStepsPerUnit),
                    static_cast<int>(fullScale_ * kStepsPerUnit));
  scroll_->setValue(middle);
  scroll_->blockSignals(false);
  onScroll(middle);
}

void AnalogOutputGroup::onScroll(int value) {
  // For example, bar value 37 gives "3.7". Every step along the bar sends one write.
  value_->setText(QString::number(static_cast<double>(value) / kStepsPerUnit));
  send();
}

void AnalogOutputGroup::send() {
  bool isNumber = false;
  const double value = value_->text().trimmed().toDouble(&isNumber);
  if (!isNumber) {
    showMessage(panel_.window, "Invalid Value");
    return;
  }
  // No range chosen yet: the full scale is 0 and there is no code to send.
  const std::optional<int16_t> code = analogOutputCode(value, fullScale_);
  if (!code) {
    showMessage(panel_.window, "Please Select the Output Range");
    return;
  }
  // With no channel selected, channel 0 is used.
  const int channel = std::max(0, channels_->currentIndex());
  // The range is passed as its position in the list.
  const int16_t result = panel_.keep((panel_.lib().*kind_.write)(
      panel_.device, static_cast<uint16_t>(channel), static_cast<uint16_t>(ranges_->currentIndex()),
      static_cast<uint16_t>(*code)));
  if (result != 0) {
    showErrorDetail(panel_.window, panel_.context, "Send analog output data exception", result,
                    kind_.description + QString::number(channel) + " exception", QMessageBox::Ok);
  }
  // The status line is set even after a failed write.
  panel_.status(kind_.apiText);
}

AnalogOutputPage::AnalogOutputPage(TestPanel& panel) {
  voltage_ = new AnalogOutputGroup(panel, kVoltage);
  current_ = new AnalogOutputGroup(panel, kCurrent);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(voltage_, 0, Qt::AlignTop);
  layout->addWidget(current_, 0, Qt::AlignTop);
  layout->addStretch();
}

void AnalogOutputPage::setChannelCounts(unsigned voltage, unsigned current) {
  voltage_->setChannelCount(voltage);
  current_->setChannelCount(current);
}

}  // namespace orvx::utility
