/*
 * Builds the test panel's digital input and output pages from fixed arrays of four port frames
 * with eight widgets each, indexed port × 8 + bit. The input page reads the selected port on every
 * Timer1 tick and lights its lamps. The output page writes the whole byte of a port whenever one
 * of that port's buttons toggles. setPortCount must list the ports first: with no port listed, the
 * input page skips reading and the output page disables every frame.
 */
#include "digital_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "messages.h"

namespace orvx::utility {
namespace {

// This is Timer1's period; polling starts only through setPolling.
constexpr int kPollMs = 100;
constexpr const char* kLampOff = "background: #3a3f45; border-radius: 9px; color: #9aa0a8;";
constexpr const char* kLampOn = "background: #ff3b30; border-radius: 9px; color: white;";
constexpr const char* kOutputOff = "background: #d8dbe0; font-weight: bold;";
constexpr const char* kOutputOn = "background: #44c767; color: white; font-weight: bold;";

QString portFrameName(const char* low, const char* high, int port) {
  // Even ports take the low-byte name and odd ports the high-byte name, both indexed by port / 2,
  // so port 3 gets the high name with index 1.
  return arrayName(port % 2 == 0 ? low : high, port / 2);
}

QGroupBox* portFrame(const QString& name, int port) {
  auto* frame = new QGroupBox("Port " + QString::number(port));
  frame->setObjectName(name);
  return frame;
}

QComboBox* portList(const char* name) {
  auto* list = new QComboBox;
  list->setObjectName(name);
  list->setMinimumWidth(80);
  return list;
}

QLineEdit* valueBox(const char* name) {
  auto* box = new QLineEdit;
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setMaximumWidth(60);
  return box;
}

void fillPorts(QComboBox* list, unsigned ports) {
  // Signals are blocked while the list is rebuilt, so listeners see none of the in-between states;
  // the final setCurrentIndex runs unblocked and reports the selection.
  list->blockSignals(true);
  list->clear();
  for (unsigned p = 0; p < ports; ++p) list->addItem(QString::number(p));
  list->blockSignals(false);
  list->setCurrentIndex(ports > 0 ? 0 : -1);
}

// The list of ports and the value box above the port frames.
QVBoxLayout* pageLayout(QWidget* page, QComboBox* ports, QLineEdit* value, const char* label) {
  auto* form = new QFormLayout;
  form->addRow("Port", ports);
  form->addRow(label, value);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  return layout;
}

}  // namespace

DigitalInputPage::DigitalInputPage(TestPanel& panel) : panel_(panel) {
  cbxDIPort_ = portList("cbxDIPort");
  tbxDIVal_ = valueBox("tbxDIVal");
  QVBoxLayout* layout = pageLayout(this, cbxDIPort_, tbxDIVal_, "Value(HEX)");
  auto* grid = new QGridLayout;
  for (int p = 0; p < kPanelPorts; ++p) {
    frames_[p] = portFrame(portFrameName("fDIL", "fDIH", p), p);
    auto* lamps = new QHBoxLayout(frames_[p]);
    for (int i = 0; i < 8; ++i) {
      QLabel*& lamp = lamps_[p * 8 + i];
      lamp = new QLabel(QString::number(i));
      lamp->setObjectName(arrayName("shpDI", p * 8 + i));
      lamp->setAlignment(Qt::AlignCenter);
      lamp->setFixedSize(18, 18);
      lamp->setProperty("lit", false);
      lamp->setStyleSheet(kLampOff);
      lamps->addWidget(lamp);
    }
    // Two frames share each grid row: port p goes to row p / 2, column p % 2.
    grid->addWidget(frames_[p], p / 2, p % 2);
  }
  layout->addLayout(grid);
  layout->addStretch();
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(kPollMs);
  connect(timer1_, &QTimer::timeout, this, &DigitalInputPage::onTick);
}

void DigitalInputPage::setPortCount(unsigned ports) {
  for (int p = 0; p < kPanelPorts; ++p) frames_[p]->setVisible(static_cast<unsigned>(p) < ports);
  fillPorts(cbxDIPort_, ports);
}

void DigitalInputPage::setPolling(bool on) {
  if (on) {
    timer1_->start();
  } else {
    timer1_->stop();
  }
}

void DigitalInputPage::onTick() {
  const int port = cbxDIPort_->currentIndex();
  // With no port listed there is nothing to read.
  if (port < 0) return;
  uint8_t value = 0;
  const int16_t result =
      panel_.keep(panel_.lib().readDi(panel_.device, static_cast<uint16_t>(port), &value));
  if (result != 0) {
    // Stopped first, so that no further box comes while this one is open.
    timer1_->stop();
    const auto answer = showErrorDetail(
        panel_.window, panel_.context, "Run digital input function exception", result,
        "Read digital input port exception", QMessageBox::Retry | QMessageBox::Cancel);
    // Only Retry resumes polling; Cancel leaves Timer1 stopped until setPolling starts it again.
    if (answer == QMessageBox::Retry) timer1_->start();
    return;
  }
  panel_.status("Run Zolq_ReadDI/Zolq_ReadDI32 function");
  tbxDIVal_->setText(hexByte(value));
  for (int i = 0; i < 8; ++i) {
    QLabel* lamp = lamps_[port * 8 + i];
    // Bit i of the byte read drives lamp i of the selected port, so 0x05 lights lamps 0 and 2.
    const bool lit = (value >> i) & 1;
    lamp->setProperty("lit", lit);
    lamp->setStyleSheet(lit ? kLampOn : kLampOff);
  }
}

DigitalOutputPage::DigitalOutputPage(TestPanel& panel) : panel_(panel) {
  cbxDOPort_ = portList("cbxDOPort");
  tbxDOVal_ = valueBox("tbxDOVal");
  QVBoxLayout* layout = pageLayout(this, cbxDOPort_, tbxDOVal_, "Value(HEX)");
  auto* grid = new QGridLayout;
  for (int p = 0; p < kPanelPorts; ++p) {
    frames_[p] = portFrame(portFrameName("fDOL", "fDOH", p), p);
    auto* buttons = new QGridLayout(frames_[p]);
    for (int i = 0; i < 8; ++i) {
      const int channel = p * 8 + i;
      QPushButton*& button = buttons_[channel];
      button = new QPushButton("OFF");
      button->setObjectName(arrayName("vDO", channel));
      button->setStyleSheet(kOutputOff);
      button->setMinimumWidth(44);
      buttons->addWidget(new QLabel(QString::number(i)), 0, i, Qt::AlignCenter);
      buttons->addWidget(button, 1, i);
      // Each lambda captures its button's overall channel number, from which onButton derives the
      // port and the bit.
      connect(button, &QPushButton::clicked, this, [this, channel] { onButton(channel); });
    }
    grid->addWidget(frames_[p], p / 2, p % 2);
  }
  layout->addLayout(grid);
  layout->addStretch();
  connect(cbxDOPort_, &QComboBox::currentIndexChanged, this, &DigitalOutputPage::onPortSelected);
}

void DigitalOutputPage::setPortCount(unsigned ports) {
  for (int p = 0; p < kPanelPorts; ++p) frames_[p]->setVisible(static_cast<unsigned>(p) < ports);
  // All 32 buttons are reset, including those of ports that are now hidden.
  for (QPushButton* button : buttons_) {
    button->setText("OFF");
    button->setStyleSheet(kOutputOff);
  }
  fillPorts(cbxDOPort_, ports);
  // Also called directly, because setCurrentIndex emits nothing when the index does not change;
  // with no ports it stays -1, and every frame must still be disabled.
  onPortSelected(cbxDOPort_->currentIndex());
}

void DigitalOutputPage::onPortSelected(int port) {
  // Only the selected port's buttons switch: the value written is that port's.
  for (int p = 0; p < kPanelPorts; ++p) frames_[p]->setEnabled(p == port);
}

void DigitalOutputPage::onButton(int channel) {
  QPushButton* button = buttons_[channel];
  // The button's own caption holds its state: any caption but ON counts as off, so a click on such
  // a button turns it on.
  const bool on = button->text() != "ON";
  button->setText(on ? "ON" : "OFF");
  button->setStyleSheet(on ? kOutputOn : kOutputOff);
  const int port = channel / 8;
  unsigned value = 0;
  for (int i = 0; i < 8; ++i) {
    // The byte is rebuilt from all eight captions of the port, so one click writes every bit; with
    // buttons 0 and 2 on it is 0x05.
    if (buttons_[port * 8 + i]->text() == "ON") value |= 1u << i;
  }
  const int16_t result = panel_.keep(panel_.lib().writeDo(
      panel_.device, static_cast<uint16_t>(port), static_cast<uint8_t>(value)));
  if (result != 0) {
    showErrorDetail(panel_.window, panel_.context, "Write digital output function exception",
                    result, "", QMessageBox::Ok);
  }
  // The value box shows the byte even when the write failed.
  tbxDOVal_->setText(hexByte(value));
}

}  // namespace orvx::utility
