/*
 * Builds and runs the test panel's analog-input page: 32 read-only channel boxes in four columns
 * of eight, beside a form with type, range, format, rate and buttons. setUp sizes the page for the
 * device's channel count, fills the range list from product code and revision, and resets it,
 * which writes the first range to the device. RUN starts Timer2, whose ticks read each switched-on
 * shown channel and show volts or hexadecimal; a failed read stops polling. The settings stay
 * locked while polling. Clicking the format label switches the display, double-clicking a data box
 * switches its channel, and SAVE writes the shown values to a report file.
 */
#include "analog_input_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include "candy_button.h"
#include "messages.h"
#include "named.h"
#include "report_file.h"

namespace orvx::utility {
namespace {

// The range of an analog-input module: index 0x8000, subindex 0x19, the list position.
constexpr uint16_t kRangeIndex = 0x8000;
constexpr uint8_t kRangeSubIndex = 0x19;
// Box i goes to grid row 1 + i % 8 and box column i / 8. For example, box 13 lands in row 6 of box
// column 1, which is grid columns 2 and 3.
constexpr int kBoxesPerColumn = 8;
// The starting rate in hertz: Timer2 then fires every 1000 / 10 = 100 ms.
constexpr int kDesignRate = 10;
// A data box's on/off state lives in its "on" property, and these styles only mirror it.
constexpr const char* kChannelOn = "background: black; color: #80FF80;";
constexpr const char* kChannelOff = "background: #E0E0E0; color: black;";
constexpr const char* kHint =
    "The non-wired channel will get floating value. User can wire these unused channels to GND "
    "for getting stable state if need.";

QLineEdit* channelBox(const QString& name, int width) {
  auto* box = named(new QLineEdit, name);
  box->setReadOnly(true);
  box->setFixedWidth(width);
  return box;
}

// Modal: setUp waits until the hint is closed.
void showHint(QWidget* parent) {
  QMessageBox box(QMessageBox::Warning, "Hint", kHint, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

AnalogInputPage::AnalogInputPage(TestPanel& panel) : panel_(panel) {
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(buildChannelBoxes());
  layout->addWidget(buildControls());
  timer2_ = new QTimer(this);
  timer2_->setObjectName("Timer2");
  timer2_->setInterval(1000 / kDesignRate);
  connect(timer2_, &QTimer::timeout, this, &AnalogInputPage::onTick);
}

QWidget* AnalogInputPage::buildChannelBoxes() {
  auto* boxes = new QWidget;
  auto* grid = new QGridLayout(boxes);
  grid->setHorizontalSpacing(4);
  // The headings sit in row 0, one pair of grid columns per box column.
  for (int column = 0; column < 4; ++column) {
    lblAICh_[column] = named(new QLabel("CH"), arrayName("lblAICh", column));
    lblAIData_[column] = named(new QLabel("Voltage(V)"), arrayName("lblAIData", column));
    grid->addWidget(lblAICh_[column], 0, column * 2);
    grid->addWidget(lblAIData_[column], 0, column * 2 + 1);
  }
  for (int i = 0; i < kChannelBoxes; ++i) {
    txtAIChannel_[i] = channelBox(arrayName("txtAIChannel", i), 34);
    txtAIData_[i] = channelBox(arrayName("txtAIData", i), 92);
    // Every channel starts switched on.
    txtAIData_[i]->setProperty("on", true);
    txtAIData_[i]->setStyleSheet(kChannelOn);
    // Lets eventFilter catch a double-click on the box.
    txtAIData_[i]->installEventFilter(this);
    const int row = 1 + i % kBoxesPerColumn;
    const int column = i / kBoxesPerColumn;
    grid->addWidget(txtAIChannel_[i], row, column * 2);
    grid->addWidget(txtAIData_[i], row, column * 2 + 1);
  }
  // The stretch row below the eight box rows keeps the boxes at the top.
  grid->setRowStretch(kBoxesPerColumn + 1, 1);
  return boxes;
}

QWidget* AnalogInputPage::buildControls() {
  auto* controls = new QWidget;
  auto* form = new QFormLayout(controls);
  cbxAIChannel_ = named(new QComboBox, "cbxAIChannel");
  lblAIChannel_ = named(new QLabel("Channel Block"), "lblAIChannel");
  form->addRow(lblAIChannel_, cbxAIChannel_);
  cbxAIType_ = named(new QComboBox, "cbxAIType");
  cbxAIType_->addItems({"0:Low(JPx=20V) Gain", "1:High(JPx=10V/Fast Version) Gain"});
  form->addRow("Type", cbxAIType_);
  cbxAIRange_ = named(new QComboBox, "cbxAIRange");
  form->addRow("Range", cbxAIRange_);
  lblAIResolution_ = named(new QLabel, "lblAIResolution");
  form->addRow("Resolution(Bits)", lblAIResolution_);
  lblTrgMode_ = named(new QLabel("SW"), "lblTrgMode");
  form->addRow("Trigger Mode", lblTrgMode_);
  lblAIDataFormat_ = named(new QLabel("Vol"), "lblAIDataFormat");
  // The label works as a button: eventFilter toggles the format on a press.
  lblAIDataFormat_->setCursor(Qt::PointingHandCursor);
  lblAIDataFormat_->installEventFilter(this);
  form->addRow("Data Format", lblAIDataFormat_);
  form->addRow("Sampling Rate(Hz)", buildRate());
  cmdAIActive_ = named(new CandyButton("&RUN"), "cmdAIActive");
  cmdAISEQ_ = named(new CandyButton("&SINGLE"), "cmdAISEQ");
  cmdSAVELog_ = named(new CandyButton("SAVE"), "cmdSAVELog");
  for (CandyButton* button : {cmdAIActive_, cmdAISEQ_, cmdSAVELog_}) form->addRow(button);
  connectControls();
  return controls;
}

QLayout* AnalogInputPage::buildRate() {
  tbxRate_ = named(new QLineEdit(QString::number(kDesignRate)), "tbxRate");
  tbxRate_->setReadOnly(true);
  tbxRate_->setMaximumWidth(50);
  vScroll3_ = named(new QScrollBar(Qt::Vertical), "VScroll3");
  // The rate runs from 1 to 100 Hz. The inverted controls make the upper arrow raise it.
  vScroll3_->setRange(1, 100);
  vScroll3_->setValue(kDesignRate);
  vScroll3_->setInvertedControls(true);  // the upper arrow raises the rate
  vScroll3_->setFixedHeight(40);
  auto* rate = new QHBoxLayout;
  rate->addWidget(tbxRate_);
  rate->addWidget(vScroll3_);
  rate->addStretch();
  return rate;
}

void AnalogInputPage::connectControls() {
  connect(cbxAIRange_, &QComboBox::currentIndexChanged, this, &AnalogInputPage::onRange);
  connect(cbxAIChannel_, &QComboBox::currentIndexChanged, this, &AnalogInputPage::onBlock);
  connect(vScroll3_, &QScrollBar::valueChanged, this, &AnalogInputPage::onRate);
  connect(cmdAIActive_, &CandyButton::clicked, this, &AnalogInputPage::onRunStop);
  connect(cmdAISEQ_, &CandyButton::clicked, this, &AnalogInputPage::onSingle);
  connect(cmdSAVELog_, &CandyButton::clicked, this, &AnalogInputPage::saveReport);
}

void AnalogInputPage::setUp(unsigned channels, uint32_t productCode, uint32_t revision) {
  channels_ = channels;
  // Only devices with more than 32 channels get the block list. Its signals are blocked while it
  // is refilled, so onBlock does not renumber the boxes on the way.
  const bool blocks = channels > kChannelBoxes;
  cbxAIChannel_->blockSignals(true);
  cbxAIChannel_->clear();
  if (blocks) cbxAIChannel_->addItems({"0-31", "32-64"});
  cbxAIChannel_->blockSignals(false);
  cbxAIChannel_->setVisible(blocks);
  lblAIChannel_->setVisible(blocks);
  const int shown = shownChannels();
  for (int i = 0; i < kChannelBoxes; ++i) {
    txtAIChannel_[i]->setText(QString::number(i));
    txtAIChannel_[i]->setVisible(i < shown);
    txtAIData_[i]->setVisible(i < shown);
  }
  // The number of box columns is the shown channels divided by eight and rounded up, at least 1.
  // For example, 12 channels give 2 columns, and 0 channels give 1.
  const int columns = std::max(1, (shown + kBoxesPerColumn - 1) / kBoxesPerColumn);
  for (int column = 0; column < 4; ++column) {
    lblAICh_[column]->setVisible(column < columns);
    lblAIData_[column]->setVisible(column < columns);
  }
  lblAIResolution_->setText("16");
  ranges_ = analogInputRanges(productCode, revision);
  cbxAIRange_->blockSignals(true);
  cbxAIRange_->clear();
  for (const AnalogInputRange& range : ranges_) cbxAIRange_->addItem(QString::fromUtf8(range.text));
  // Left at -1 with signals blocked, so that reset()'s setCurrentIndex(0) is a real change. That
  // change fires onRange and writes the first range to the device.
  cbxAIRange_->setCurrentIndex(-1);
  cbxAIRange_->blockSignals(false);
  lblTrgMode_->setEnabled(false);
  reset();
  showHint(panel_.window);
}

void AnalogInputPage::reset() {
  if (cbxAIType_->count() > 0) cbxAIType_->setCurrentIndex(0);
  if (cbxAIRange_->count() > 0) cbxAIRange_->setCurrentIndex(0);
  stop();
}

void AnalogInputPage::onRange(int position) {
  // -1, reached when the list is cleared, writes nothing. Otherwise the list position is written
  // as the SDO value at 0x8000:0x19.
  if (position < 0) return;
  panel_.keep(panel_.lib().setSdoData(static_cast<uint16_t>(panel_.device), kRangeIndex,
                                      kRangeSubIndex, position));
}

void AnalogInputPage::lockSettings(bool running) {
  // The RUN/STOP button is not in this list, so polling can always be stopped.
  for (QWidget* control : std::initializer_list<QWidget*>{
           cmdAISEQ_, cbxAIType_, cbxAIRange_, cbxAIChannel_, tbxRate_, cmdSAVELog_, vScroll3_}) {
    control->setEnabled(!running);
  }
}

void AnalogInputPage::onRunStop() {
  // The running state is kept in the button's text: "&STOP" while Timer2 polls.
  if (cmdAIActive_->text() == "&STOP") {
    stop();
    return;
  }
  cmdAIActive_->setText("&STOP");
  lockSettings(true);
  timer2_->start();
}

void AnalogInputPage::stop() {
  timer2_->stop();
  cmdAIActive_->setText("&RUN");
  lockSettings(false);
}

void AnalogInputPage::onTick() {
  // The check makes a tick that arrives after stop() do nothing.
  if (cmdAIActive_->text() != "&STOP") return;
  // A failed read ends polling without a message.
  if (!readChannels()) stop();
}

bool AnalogInputPage::readChannels() {
  const int range = cbxAIRange_->currentIndex();
  // The full scale is 0 when no range is selected or the index lies outside the list.
  const double fullScale =
      range >= 0 && range < static_cast<int>(ranges_.size()) ? ranges_[range].fullScale : 0;
  for (int i = 0; i < shownChannels(); ++i) {
    // A switched-off channel is skipped, and its box keeps "OFF".
    if (!txtAIData_[i]->property("on").toBool()) continue;
    int32_t code = 0;
    const int16_t result = panel_.keep(panel_.lib().readAih(
        panel_.device, static_cast<uint16_t>(txtAIChannel_[i]->text().toUInt()), &code));
    if (result != 0) return false;
    txtAIData_[i]->setText(QString::fromStdString(
        hexadecimal() ? hexInputText(code) : scaledInputText(fullScale, code)));
  }
  return true;
}

void AnalogInputPage::onSingle() {
  // A single pass whose failure is ignored. Pending events are processed so the boxes repaint
  // before the status changes.
  readChannels();
  QCoreApplication::processEvents();
  panel_.status(hexadecimal() ? "Run Zolq_ConfigAI and Zolq_PollingAIH function"
                              : "Run Zolq_ConfigAI and Zolq_PollingAI function");
}

void AnalogInputPage::onRate(int rate) {
  tbxRate_->setText(QString::number(rate));
  // Integer milliseconds, with the rate kept at least 1: 30 Hz gives 33 ms. This also applies to a
  // running timer.
  timer2_->setInterval(1000 / std::max(1, rate));
}

void AnalogInputPage::onBlock(int block) {
  if (block < 0) return;
  for (int i = 0; i < kChannelBoxes; ++i) {
    // Renumbers all 32 boxes. For example, block 1 gives 32 to 63.
    txtAIChannel_[i]->setText(QString::number(block * kChannelBoxes + i));
  }
}

void AnalogInputPage::toggleChannel(int box) {
  QLineEdit* data = txtAIData_[box];
  const bool on = !data->property("on").toBool();
  data->setProperty("on", on);
  data->setStyleSheet(on ? kChannelOn : kChannelOff);
  // The box shows ON or OFF until the next read fills it.
  data->setText(on ? "ON" : "OFF");
}

void AnalogInputPage::toggleFormat() {
  // Only the label and the headings change here. The values change form on the next read.
  const bool toHex = !hexadecimal();
  lblAIDataFormat_->setText(toHex ? "HEX" : "Vol");
  for (QLabel* heading : lblAIData_) heading->setText(toHex ? "Hexadecimal" : "Voltage(V)");
}

bool AnalogInputPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblAIDataFormat_ && event->type() == QEvent::MouseButtonPress) {
    toggleFormat();
    return true;
  }
  // A double-click is consumed only on a data box. Every other event goes on to QWidget.
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < kChannelBoxes; ++i) {
      if (watched == txtAIData_[i]) {
        toggleChannel(i);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AnalogInputPage::saveReport() {
  // The report is taken from the texts on screen, for the shown channels only, as they stand at
  // the moment of saving.
  AnalogInputReport report;
  report.device = panel_.window->windowTitle().toStdString();
  report.triggerMode = lblTrgMode_->text().toStdString();
  report.rate = tbxRate_->text().toStdString();
  report.range = cbxAIRange_->currentText().toStdString();
  report.hexadecimal = hexadecimal();
  for (int i = 0; i < shownChannels(); ++i) {
    report.channels.push_back(txtAIChannel_[i]->text().toStdString());
    report.values.push_back(txtAIData_[i]->text().toStdString());
  }
  report.time = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  // A fixed file name in the program folder, so each save goes to the same path.
  const QString path = panel_.context.programFolder + "/" + kReportFileName;
  if (!writeReport(path.toStdString(), reportLines(report))) {
    showMessage(panel_.window, "File save fail to Path" + path);
    return;
  }
  showMessage(panel_.window, "File save to Path" + path);
}

int AnalogInputPage::shownChannels() const {
  // At most the 32 boxes, even when the device has 64 channels.
  return static_cast<int>(std::min<unsigned>(channels_, kChannelBoxes));
}

bool AnalogInputPage::hexadecimal() const {
  // The display format is read back from the label's text.
  return lblAIDataFormat_->text() == "HEX";
}

}  // namespace orvx::utility
