/*
 * Builds and runs the utility's main window. load lists the network adapters, initialises the
 * first one that works, starts the cyclic task on it and fills the device list. Selecting a row
 * reads that device's versions, power and process-data sizes into the shared information window,
 * and the buttons open the setup, test, information and about windows for the selected row. State
 * lives in context_, which the test and about windows also receive. The exit button, the close
 * event and the destructor all reach shutDown, and a flag lets only the first call act.
 */
#include "frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "artwork.h"
#include "candy_button.h"
#include "device_texts.h"
#include "frm_about.h"
#include "frm_information.h"
#include "frm_setup_setting.h"
#include "frm_test.h"
#include "messages.h"

namespace orvx::utility {
namespace {

// The cyclic task as the utility runs it: a 20 ms period, 100 short cycles tolerated.
constexpr uint16_t kCyclePeriodMs = 20;
constexpr uint32_t kLowWkcTolerance = 100;

void letEventsRun() {
  // Passed as a callback to the long library calls, so queued window events are still handled
  // while those calls run.
  QCoreApplication::processEvents();
}

QLabel* columnLabel(const char* name, const char* caption, int characters, const QFont& font) {
  auto* label = new QLabel(caption);
  label->setObjectName(name);
  // Widths are counted in digit widths of the fixed font, so a label of n characters covers n list
  // columns: 4 for the index and its two blanks and 17 for the name, which puts ID at column 21,
  // where deviceListItem inserts it.
  if (characters > 0) label->setFixedWidth(QFontMetrics(font).horizontalAdvance('0') * characters);
  return label;
}

}  // namespace

FrmMain::FrmMain(app::LibraryLoader& library, const QString& programFolder, QWidget* parent)
    : QWidget(parent), context_{library, programFolder, {}} {
  setObjectName("frmMain");
  setWindowTitle("Pelmo Utility");
  buildWindow();
  // Created once and kept hidden; onDeviceSelected writes its boxes, and INFO only shows it.
  frmInformation_ = new FrmInformation(this);
}

FrmMain::~FrmMain() {
  // Reaches shutDown as well; after an earlier exit or close, the call does nothing.
  shutDown();
}

void FrmMain::buildWindow() {
  cbxSelectAdapter_ = new QComboBox;
  cbxSelectAdapter_->setObjectName("cbxSelectAdapter");
  cbxSelectAdapter_->setPlaceholderText("----Select Adapter----");
  auto* body = new QHBoxLayout;
  body->addWidget(buildDeviceList(), 1);
  body->addLayout(buildButtons());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cbxSelectAdapter_);
  layout->addLayout(body);
}

QGroupBox* FrmMain::buildDeviceList() {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lstDeviceList_ = new QListWidget;
  lstDeviceList_->setObjectName("lstDeviceList");
  lstDeviceList_->setFont(fixed);
  // At least 44 digit widths wide, more than the 40 characters of a list line with a short name.
  lstDeviceList_->setMinimumSize(QFontMetrics(fixed).horizontalAdvance('0') * 44, 260);
  connect(lstDeviceList_, &QListWidget::currentRowChanged, this, &FrmMain::onDeviceSelected);

  // The column labels stand over the list's columns: position, name, and the ID at 21.
  auto* columns = new QHBoxLayout;
  columns->setSpacing(0);
  columns->setContentsMargins(4, 0, 0, 0);
  columns->addWidget(columnLabel("lblPos", "Pos.", 4, fixed));
  columns->addWidget(columnLabel("lblDevName", "Device Name", 17, fixed));
  columns->addWidget(columnLabel("lblID", "ID(HEX)", 0, fixed));
  columns->addStretch();
  auto* frame1 = new QGroupBox("Device List");
  frame1->setObjectName("Frame1");
  auto* list = new QVBoxLayout(frame1);
  list->addLayout(columns);
  list->addWidget(lstDeviceList_);
  return frame1;
}

QVBoxLayout* FrmMain::buildButtons() {
  auto* image1 = new QLabel;
  image1->setObjectName("Image1");
  image1->setPixmap(utilityLogo(QSize(220, 80)));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(image1);
  const auto add = [buttons](const char* name, const char* caption) {
    auto* button = new CandyButton(caption);
    button->setObjectName(name);
    buttons->addWidget(button);
    return button;
  };
  cmdSetup_ = add("cmdSetup", "&SETUP");
  cmdTest_ = add("cmdTest", "&TEST");
  cmdInfo_ = add("cmdInfo", "&INFO");
  cmdAbout_ = add("cmdABOUT", "&ABOUT");
  cmdExit_ = add("cmdExit", "&EXIT");
  buttons->addStretch();
  connect(cmdSetup_, &CandyButton::clicked, this, &FrmMain::onSetup);
  connect(cmdTest_, &CandyButton::clicked, this, &FrmMain::onTest);
  connect(cmdInfo_, &CandyButton::clicked, this, &FrmMain::onInfo);
  connect(cmdAbout_, &CandyButton::clicked, this, &FrmMain::onAbout);
  connect(cmdExit_, &CandyButton::clicked, this, [this] {
    // shutDown runs before close so the library is stopped first; the closeEvent that follows
    // calls it again and finds it already done.
    shutDown();
    close();
  });
  return buttons;
}

bool FrmMain::load() {
  // Set before listing, so a later shutDown stops the task and closes the library even when
  // listing failed.
  started_ = true;
  cbxSelectAdapter_->clear();
  if (!listAdapters()) {
    // A failed listing ends the program through programEnded.
    emit programEnded();
    return false;
  }
  startOnFirstAdapter();
  return true;
}

bool FrmMain::listAdapters() {
  const app::AdapterList adapters = app::listAdapters(context_.lib(), letEventsRun);
  if (adapters.status != 0) {
    showMessage(this, statusText(context_, "Find Adapter Error!!Error Code:", adapters.status));
    return false;
  }
  context_.state.adapterCount = static_cast<int16_t>(adapters.descriptions.size());
  for (size_t i = 0; i < adapters.descriptions.size(); ++i) {
    cbxSelectAdapter_->addItem(QString::number(i) + "-" +
                               QString::fromLocal8Bit(adapters.descriptions[i]));
  }
  cbxSelectAdapter_->setCurrentIndex(-1);  // chosen once an adapter has initialised
  return true;
}

void FrmMain::startOnFirstAdapter() {
  UtilityState& state = context_.state;
  const int adapter =
      app::initFirstAdapter(context_.lib(), state.adapterCount, state.deviceCount, [this](int) {
        // The callback disables TEST, closes the library and lets events run; initFirstAdapter
        // decides when to call it.
        cmdTest_->setEnabled(false);
        context_.lib().close();
        letEventsRun();
      });
  // A negative index means no adapter initialised, so TEST stays disabled and no task is started.
  if (adapter < 0) {
    cmdTest_->setEnabled(false);
    return;
  }
  state.adapterIndex = static_cast<int16_t>(adapter);
  const int16_t started = context_.lib().startDeviceOpTask(cbxSelectAdapter_->currentIndex(),
                                                           kCyclePeriodMs, kLowWkcTolerance);
  if (started != 0) {
    showMessage(this, statusText(context_, "Start Operation Mode Fail!!Error Code:", started));
    cmdTest_->setEnabled(false);
  }
  listDevices();
  cbxSelectAdapter_->setCurrentIndex(adapter);
  // The adapter is fixed for the session: the list shows the one in use and cannot be changed.
  cbxSelectAdapter_->setEnabled(false);
  setWindowTitle(cbxSelectAdapter_->currentText());
  // Selecting row 0 fires currentRowChanged, so the first device's information is read at once.
  if (lstDeviceList_->count() > 0) lstDeviceList_->setCurrentRow(0);
  cmdTest_->setEnabled(true);
}

void FrmMain::listDevices() {
  UtilityState& state = context_.state;
  // Only the first kMaxDevices devices are listed and stored; a larger count only adds a message.
  const int listed = std::min(state.deviceCount, kMaxDevices);
  for (int k = 0; k < listed; ++k) {
    std::string name;
    // A failed name or information read shows a message, but the row is still added with whatever
    // the name and info buffers hold.
    if (app::readListedName(context_.lib(), static_cast<uint32_t>(k), name) != 0) {
      showMessage(this, "Get Device Name Err");
    }
    if (context_.lib().getDeviceInfo(static_cast<uint32_t>(k), &state.devices[k]) != 0) {
      showMessage(this, "Get Device Information Err");
    }
    lstDeviceList_->addItem(QString::fromLatin1(
        deviceListItem(static_cast<unsigned>(k), name, state.devices[k].stationAlias)));
  }
  if (state.deviceCount > kMaxDevices) {
    showMessage(this, QString::fromStdString(app::tooManyDevicesText(state.deviceCount)));
  }
}

void FrmMain::onDeviceSelected(int row) {
  // -1 arrives when the list is cleared or has no current row.
  if (row < 0) return;
  const auto k = static_cast<uint32_t>(row);
  UtilityState& state = context_.state;
  cmdSetup_->setVisible(true);
  cmdSetup_->setEnabled(true);

  const app::DeviceVersions versions = app::readDeviceVersions(context_.lib(), k);
  // Each of the three reads overwrites lastResult, so only the process-data read's result remains.
  state.lastResult = versions.status;
  frmInformation_->tbxHWver->setText(QString::fromStdString(versions.hardware));
  frmInformation_->tbxFWVer->setText(QString::fromStdString(versions.firmware));
  const bool hasFirmware = !frmInformation_->tbxFWVer->text().isEmpty();
  // INFO follows whether a firmware version was read; it is made visible here but never hidden.
  cmdInfo_->setEnabled(hasFirmware);
  if (hasFirmware) cmdInfo_->setVisible(true);

  float power0 = 0;
  float power1 = 0;
  float current = 0;
  state.lastResult = context_.lib().getDevicePowerInfo(k, &power0, &power1, &current);
  frmInformation_->tbxP0V->setText(QString::fromStdString(powerText(power0)));
  frmInformation_->tbxP1V->setText(QString::fromStdString(powerText(power1)));
  frmInformation_->tbxBusCur->setText(QString::fromStdString(powerText(current)));

  int32_t inputBytes = 0;
  int32_t outputBytes = 0;
  state.lastResult = context_.lib().getPdoSize(k, &inputBytes, &outputBytes);
  frmInformation_->tbxTxPDOSize->setText(QString::number(inputBytes));
  frmInformation_->tbxRxPDOSize->setText(QString::number(outputBytes));
}

int FrmMain::selectedDevice() {
  const int row = lstDeviceList_->currentRow();
  // Callers get -1 after the message and must return.
  if (row < 0) showMessage(this, "Please Select the Device");
  return row;
}

void FrmMain::onSetup() {
  const int k = selectedDevice();
  if (k < 0) return;
  // Opened with open(), so this handler returns while the window is still up; the setup window
  // receives the main window itself and the row.
  auto* window = new FrmSetupSetting(*this, k);
  window->open();
}

void FrmMain::onTest() {
  const int k = selectedDevice();
  if (k < 0) return;
  // The test window receives the shared context, the row and that row's list text.
  auto* panel = new FrmTest(context_, k, lstDeviceList_->item(k)->text(), this);
  panel->open();
}

void FrmMain::onInfo() {
  frmInformation_->exec();
}

void FrmMain::onAbout() {
  // load runs before exec, so its messages appear before the dialog does; the dialog lives only
  // for this call.
  FrmAbout about(context_, this);
  about.load();
  about.exec();
}

int FrmMain::LoadDeviceSDOInfo(int dwBoardNo, const QString& sfileName) {
  // Returns 1 for a board index out of range or a file that cannot be used, and 0 once the objects
  // are stored.
  if (dwBoardNo < 0 || dwBoardNo >= kMaxDevices) return 1;
  SdoFile file = readDescriptionFile(sfileName.toStdString());
  const QString detail = QString::fromStdString(file.detail);
  switch (file.status) {
    case SdoFile::Status::kUnreadable:
      showMessage(this, "FILE READ ERROR[" + detail + "]");
      return 1;
    case SdoFile::Status::kTypeError:
      showMessage(this, "FILE TYPE ERROR[" + detail + "]");
      return 1;
    case SdoFile::Status::kOverflow:
      // The first objects are kept, so that the grid stays usable.
      showMessage(this, "FILE SDO NUMBER OVERFLOW.[" + detail + "]");
      // Overflow still stores the kept objects and returns 0.
      break;
    default:
      break;
  }
  // The count and the list are replaced together, so the count matches the stored objects.
  context_.state.sdoCount[dwBoardNo] = static_cast<int>(file.objects.size());
  context_.state.sdoDescriptions[dwBoardNo] = std::move(file.objects);
  return 0;
}

void FrmMain::shutDown() {
  if (ended_) return;
  ended_ = true;
  if (started_) {
    // Stops the task on the adapter shown in the list, then closes the library.
    context_.lib().stopDeviceOpTask(cbxSelectAdapter_->currentIndex());
    context_.lib().close();
  }
  for (QWidget* window : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Every direct child window is closed except the information window, which stays with this
    // one.
    if (window->isWindow() && window != frmInformation_) window->close();
  }
  emit programEnded();
}

void FrmMain::closeEvent(QCloseEvent* event) {
  shutDown();
  event->accept();
}

}  // namespace orvx::utility
