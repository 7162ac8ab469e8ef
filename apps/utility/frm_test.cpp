/*
 * Builds one device's test window: six tabbed pages that share a single TestPanel bound to that
 * device, above a read-only status line and an EXIT button. The constructor only builds the
 * widgets. open() then reads the device's record, sizes the pages, enables the tabs the device has
 * channels for and shows the window. Tab changes turn digital-input polling on or off and reset
 * the analog-input page. Closing stops both, and the window then deletes itself.
 */
#include "frm_test.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "analog_input_page.h"
#include "analog_output_page.h"
#include "candy_button.h"
#include "digital_pages.h"
#include "pdo_page.h"

namespace orvx::utility {
namespace {

// The Timer/Counter page's timer: part of the page, which no device enables.
constexpr int kCounterTimerMs = 200;

// A label-only page; open() disables it along with the other channel pages and does not enable it
// for any device.
QWidget* counterPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("No timer or counter channels."));
  layout->addStretch();
  return page;
}

}  // namespace

// The status callback writes to tbxAPI_, which is only assigned further down in this constructor.
FrmTest::FrmTest(UtilityContext& context, int device, const QString& caption, QWidget* owner)
    : QWidget(owner, Qt::Window),
      panel_{context, static_cast<uint32_t>(device), this,
             [this](const QString& text) { tbxAPI_->setText(text); }} {
  setObjectName("frmTEST");
  // Closing destroys the window, and with it panel_ and the pages that hold a reference to it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(caption);

  analogInput_ = new AnalogInputPage(panel_);
  analogOutput_ = new AnalogOutputPage(panel_);
  digitalInput_ = new DigitalInputPage(panel_);
  digitalOutput_ = new DigitalOutputPage(panel_);
  pdo_ = new PdoPage(panel_);
  tabTest_ = new QTabWidget;
  tabTest_->setObjectName("tabTest");
  // Tabs are added in the order of the Page enum, so a Page value is also its tab index for
  // setTabEnabled and setCurrentIndex.
  tabTest_->addTab(analogInput_, "&Analog Input");
  tabTest_->addTab(analogOutput_, "Analog &Output");
  tabTest_->addTab(digitalInput_, "Digital &Input");
  tabTest_->addTab(digitalOutput_, "&Digital Output");
  tabTest_->addTab(counterPage(), "Timer/&Counter");
  tabTest_->addTab(pdo_, "MISC.");

  tbxAPI_ = new QLineEdit;
  tbxAPI_->setObjectName("tbxAPI");
  tbxAPI_->setReadOnly(true);
  auto* cmdExit = new CandyButton("&EXIT");
  cmdExit->setObjectName("cmdExit");
  // EXIT goes through close(), so closeEvent stops polling just as a close from the title bar
  // does.
  connect(cmdExit, &CandyButton::clicked, this, &QWidget::close);
  timer3_ = new QTimer(this);
  timer3_->setObjectName("Timer3");
  timer3_->setInterval(kCounterTimerMs);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(tbxAPI_, 1);
  bottom->addWidget(cmdExit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabTest_);
  layout->addLayout(bottom);
}

void FrmTest::open() {
  const DeviceRecord& record = panel_.context.state.devices[panel_.device];
  inputPorts_ = portCount(record.diCount);
  const unsigned outputPorts = portCount(record.doCount);
  analogInputs_ = record.aiCount;

  // This covers indices 0 to 4, so MISC (index 5) is the one page that always stays enabled.
  for (int page = kAnalogInput; page <= kCounter; ++page) tabTest_->setTabEnabled(page, false);
  digitalInput_->setPortCount(inputPorts_);
  digitalOutput_->setPortCount(outputPorts);
  analogOutput_->setChannelCounts(record.aoVoltageCount, record.aoCurrentCount);
  // The analog-input page is set up only when the device has analog inputs; onPageChanged uses the
  // same test before resetting it.
  if (analogInputs_ > 0) {
    analogInput_->setUp(analogInputs_, record.productCode, record.revision);
  }
  // The connection is made before the enablePage calls, so each setCurrentIndex below already runs
  // onPageChanged.
  connect(tabTest_, &QTabWidget::currentChanged, this, &FrmTest::onPageChanged);
  // Each enabled page becomes the current one in turn, so the last of them is shown first.
  if (inputPorts_ > 0) enablePage(kDigitalInput);
  if (outputPorts > 0) enablePage(kDigitalOutput);
  // For a device with digital inputs and analog outputs, Digital Input is enabled first and Analog
  // Output last, so the window opens on Analog Output.
  if (analogInputs_ > 0) enablePage(kAnalogInput);
  if (record.aoVoltageCount > 0 || record.aoCurrentCount > 0) enablePage(kAnalogOutput);
  // With no channels at all, the current tab stays at index 0, which is disabled, so MISC is shown
  // instead.
  if (!tabTest_->isTabEnabled(tabTest_->currentIndex())) tabTest_->setCurrentIndex(kMisc);
  show();
}

void FrmTest::enablePage(Page page) {
  tabTest_->setTabEnabled(page, true);
  tabTest_->setCurrentIndex(page);
}

// Polling runs only while the Digital Input tab is current; any tab change resets the analog-input
// page.
void FrmTest::onPageChanged(int page) {
  if (inputPorts_ > 0) digitalInput_->setPolling(page == kDigitalInput);
  if (analogInputs_ > 0) analogInput_->reset();
}

// Both activities are stopped before accepting the close, because the window is deleted right
// afterwards.
void FrmTest::closeEvent(QCloseEvent* event) {
  digitalInput_->setPolling(false);
  analogInput_->stop();
  event->accept();
}

}  // namespace orvx::utility
