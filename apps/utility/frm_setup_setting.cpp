/*
 * Shows one device's configurable objects from its description file in a grid, with their values
 * read from the device, and lets them be edited, exported, imported and written back. open() loads
 * the description table through the main window and fills the grid, and fillGrid refreshes the
 * values on open or each second while Auto Update is checked. An import loads a settings file into
 * the shared settings table and marks changed values red. Save writes that table to the device and
 * reads each object back. The tables and the object count live in the main window's context,
 * indexed by device number.
 */
#include "frm_setup_setting.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "candy_button.h"
#include "frm_main.h"
#include "frm_set_sdo_value.h"
#include "messages.h"
#include "named.h"
#include "status_text.h"

namespace orvx::utility {
namespace {

// Grid columns in display order; kColumns is their count and is used when the table is created.
enum Column { kIndex, kSub, kName, kFlag, kValue, kUnit, kComment, kColumns };
constexpr int kUpdateMs = 1000;
// 65535, the largest ID onModifyId passes to the library; larger entries are dropped without a
// message.
constexpr uint32_t kMaxDeviceId = 0xFFFF;

// Product code, then the revision shifted right by 20 bits, each after "0x"; a revision of
// 0x00500000 gives hexText(5) after the slash. This text is also the ID a settings file is checked
// against and written with.
QString deviceIdText(const DeviceRecord& record) {
  return "0x" + QString::fromStdString(hexText(record.productCode)) + "/0x" +
         QString::fromStdString(hexText(record.revision >> 20));
}

QString text(const std::string& value) {
  return QString::fromLatin1(value);
}

// Cells of rows added by setRowCount have no item yet, so one is created on the first write.
void setCell(QTableWidget* grid, int row, int column, const QString& value) {
  auto* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  item->setText(value);
}

QString cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// A path chosen in the file dialog for settings files, "" when none was.
QString fileFromDialog(QWidget* parent, bool forSaving) {
  QFileDialog dialog(parent, forSaving ? "Export Setting" : "Setting File", QString(),
                     "ini(*.ini)");
  dialog.setObjectName("cdFileBox");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // An export replaces an existing file without asking.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets a name be picked that does not exist yet; the default suffix adds .ini to a name
  // typed without one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("ini");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

// An object is read and written with as many bytes as it holds: 4 through the 32-bit value
// functions, fewer with the sized ones, since a slave refuses a 4-byte write to a 1-byte object.
int16_t readObject(const app::LibraryTable& lib, uint16_t device, const SdoDescription& object,
                   int32_t& value) {
  // Zeroed before either call, so an earlier value in the caller's variable does not pass through;
  // only the call's return code goes back, and the abort code is dropped.
  value = 0;
  if (object.size == 4) return lib.getSdoData(device, object.index, object.subIndex, &value);
  int32_t abortCode = 0;
  return lib.getSdoObject(device, object.index, object.subIndex, object.size, &value, &abortCode);
}

int16_t writeObject(const app::LibraryTable& lib, uint16_t device, const SdoDescription& object,
                    int32_t value) {
  if (object.size == 4) return lib.setSdoData(device, object.index, object.subIndex, value);
  int32_t abortCode = 0;
  return lib.setSdoObject(device, object.index, object.subIndex, object.size, value, &abortCode);
}

QString settingsMessage(SdoFile::Status status, const QString& detail) {
  switch (status) {
    case SdoFile::Status::kUnreadable:
      return "FILE READ ERROR.[" + detail + "]";
    case SdoFile::Status::kTypeError:
      return "FILE TYPE ERROR.[" + detail + "]";
    case SdoFile::Status::kIdError:
      return "ID CHECK ERROR.[" + detail + "]";
    case SdoFile::Status::kOverflow:
      return "FILE SDO NUMBER OVERFLOW.[" + detail + "]";
    default:
      return "FILE VALUE ERROR.[" + detail + "]";
  }
}

}  // namespace

// A separate top-level window with the main window as parent, deleted when closed; context_ refers
// into the main window's context, so device_ must index its device table.
FrmSetupSetting::FrmSetupSetting(FrmMain& main, int device)
    : QWidget(&main, Qt::Window), main_(main), context_(main.context()), device_(device) {
  setObjectName("frmSetupSetting");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Setting");
  buildWindow();
  // Set here, before any import or export is possible, because both pass this text as the device's
  // ID.
  tbxDeviceID_->setText(deviceIdText(context_.state.devices[device_]));
}

void FrmSetupSetting::buildWindow() {
  msfgSDO_ = named(new QTableWidget(0, kColumns), "msfgSDO");
  msfgSDO_->setHorizontalHeaderLabels({"Index", "Sub", "Name", "Flag", "Value", "Unit", "Comment"});
  msfgSDO_->setAlternatingRowColors(true);
  // Cells are not edited in place; a value is changed only through the dialog that a double-click
  // opens.
  msfgSDO_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  msfgSDO_->setSelectionMode(QAbstractItemView::SingleSelection);
  msfgSDO_->verticalHeader()->setVisible(false);
  msfgSDO_->horizontalHeader()->setSectionResizeMode(kComment, QHeaderView::Stretch);
  msfgSDO_->setMinimumSize(720, 260);
  connect(msfgSDO_, &QTableWidget::cellDoubleClicked, this, &FrmSetupSetting::onCellDoubleClicked);

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(kUpdateMs);
  // Runs only while Auto Update is checked, because onAutoUpdate starts and stops the timer.
  connect(timer1_, &QTimer::timeout, this, &FrmSetupSetting::fillGrid);

  auto* frames = new QHBoxLayout;
  frames->addWidget(buildDeviceFrame());
  frames->addWidget(buildFileFrame(), 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(frames);
  layout->addWidget(msfgSDO_, 1);
}

QGroupBox* FrmSetupSetting::buildDeviceFrame() {
  farmFileInfo_ = named(new QGroupBox("Device Setting"), "farmFileInfo");
  tbxAliasNum_ = named(new QLineEdit, "tbxAliasNum");
  // Digits, the point and erasing only, as the box always took them.
  tbxAliasNum_->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), tbxAliasNum_));
  tbxDeviceID_ = named(new QLineEdit, "tbxDeviceID");
  tbxDeviceID_->setReadOnly(true);
  auto* cmdModifyID = named(new CandyButton("Modify"), "cmdModifyID");
  connect(cmdModifyID, &CandyButton::clicked, this, &FrmSetupSetting::onModifyId);
  auto* grid = new QGridLayout(farmFileInfo_);
  grid->addWidget(named(new QLabel("Alias/Explicit ID(Dec)"), "lblAliasNum"), 0, 0);
  grid->addWidget(tbxAliasNum_, 0, 1);
  grid->addWidget(cmdModifyID, 0, 2);
  grid->addWidget(named(new QLabel("Product / Ver ID"), "lblID"), 1, 0);
  grid->addWidget(tbxDeviceID_, 1, 1, 1, 2);
  return farmFileInfo_;
}

QGroupBox* FrmSetupSetting::buildFileFrame() {
  framFileSetting_ = named(new QGroupBox("Import/Export Setting"), "framFileSetting");
  tbxFileName_ = named(new QLineEdit, "tbxFileName");
  auto* cmdBrowse = named(new CandyButton("Broswer(&B)"), "cmdBrowse");
  cmdExport_ = named(new CandyButton("&EXPORT"), "cmdExport");
  cmdImport_ = named(new CandyButton("&IMPORT"), "cmdImport");
  cmdSave_ = named(new CandyButton("&SAVE"), "cmdSave");
  cmdSave_->setEnabled(false);
  chkAutoUpdate_ = named(new QCheckBox("Auto Update"), "chkAutoUpdate");
  connect(cmdBrowse, &CandyButton::clicked, this, &FrmSetupSetting::onBrowse);
  connect(cmdExport_, &CandyButton::clicked, this, &FrmSetupSetting::onExport);
  connect(cmdImport_, &CandyButton::clicked, this, &FrmSetupSetting::onImport);
  connect(cmdSave_, &CandyButton::clicked, this, &FrmSetupSetting::onSave);
  connect(chkAutoUpdate_, &QCheckBox::toggled, this, &FrmSetupSetting::onAutoUpdate);
  auto* grid = new QGridLayout(framFileSetting_);
  grid->addWidget(tbxFileName_, 0, 0, 1, 3);
  grid->addWidget(cmdBrowse, 0, 3);
  grid->addWidget(cmdExport_, 1, 0);
  grid->addWidget(cmdImport_, 1, 1);
  grid->addWidget(cmdSave_, 1, 2);
  grid->addWidget(chkAutoUpdate_, 1, 3);
  return framFileSetting_;
}

void FrmSetupSetting::open() {
  tbxAliasNum_->setText(QString::number(context_.state.devices[device_].stationAlias));
  // Each open starts without Auto Update, so the fill below is the only read until the box is
  // checked.
  chkAutoUpdate_->setChecked(false);
  timer1_->stop();
  const DeviceRecord& record = context_.state.devices[device_];
  const QString path =
      context_.programFolder + "/DEVDATA/" +
      QString::fromStdString(descriptionFileName(record.productCode, record.revision));
  // Without a description file there are no objects to show, so only the device frame with the ID
  // controls appears.
  if (!QFileInfo::exists(path)) {
    msfgSDO_->hide();
    framFileSetting_->hide();
    show();
    return;
  }
  // Fills the shared description table and object count for this device; the count is read back
  // through describedCount, and the return value is not checked.
  main_.LoadDeviceSDOInfo(device_, path);
  msfgSDO_->show();
  framFileSetting_->show();
  msfgSDO_->setRowCount(describedCount());
  QCoreApplication::processEvents();
  const std::vector<SdoDescription>& objects = descriptions();
  // The static columns are filled once here; only the Value column changes later, in fillGrid,
  // onImport and onSave.
  for (int i = 0; i < objectCount(); ++i) {
    setCell(msfgSDO_, i, kIndex, text(hexText(objects[i].index)));
    setCell(msfgSDO_, i, kSub, text(hexText(objects[i].subIndex)));
    setCell(msfgSDO_, i, kName, text(objects[i].name));
    setCell(msfgSDO_, i, kFlag, text(flagText(objects[i].flag)));
    setCell(msfgSDO_, i, kUnit, {});
    setCell(msfgSDO_, i, kComment, text(objects[i].comment));
  }
  fillGrid();
  msfgSDO_->resizeColumnsToContents();
  msfgSDO_->horizontalHeader()->setSectionResizeMode(kComment, QHeaderView::Stretch);
  QCoreApplication::processEvents();
  show();
}

const std::vector<SdoDescription>& FrmSetupSetting::descriptions() {
  return context_.state.sdoDescriptions[device_];
}

// Example: after an import of 25 settings for a device with 40 described objects, the count is
// min(25, 40) = 25, so the refresh and the export stop at row 25.
int FrmSetupSetting::describedCount() {
  // The count follows the file read last; the table holds the description file's objects.
  return std::min(context_.state.sdoCount[device_], static_cast<int>(descriptions().size()));
}

int FrmSetupSetting::objectCount() {
  // Bounds every grid loop, so neither a grid row nor a description entry is indexed past its end,
  // even after the count changes.
  return std::min(describedCount(), msfgSDO_->rowCount());
}

void FrmSetupSetting::fillGrid() {
  if (updating_) return;  // the previous pass is still running
  updating_ = true;
  const std::vector<SdoDescription>& objects = descriptions();
  for (int i = 0; i < objectCount(); ++i) {
    int32_t value = 0;
    // Each read overwrites lastResult, so after the loop it holds the last object's result.
    context_.state.lastResult =
        readObject(context_.lib(), static_cast<uint16_t>(device_), objects[i], value);
    setCell(msfgSDO_, i, kValue, QString::number(value));
  }
  updating_ = false;
}

void FrmSetupSetting::onAutoUpdate() {
  if (chkAutoUpdate_->isChecked()) {
    timer1_->start();
  } else {
    timer1_->stop();
  }
}

void FrmSetupSetting::onCellDoubleClicked(int row, int column) {
  // Only the Value column of a row that the object count covers opens the dialog.
  if (column != kValue || row < 0 || row >= objectCount()) return;
  FrmSetSDOValue dialog(cell(msfgSDO_, row, kName), cell(msfgSDO_, row, kIndex),
                        cell(msfgSDO_, row, kSub), cell(msfgSDO_, row, kValue), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The grid is not updated here; the new value shows at the next fillGrid.
  context_.state.lastResult = writeObject(context_.lib(), static_cast<uint16_t>(device_),
                                          descriptions()[row], dialog.value());
}

QString FrmSetupSetting::chooseFile(bool forSaving) {
  const QString path = fileFromDialog(this, forSaving);
  if (!path.isEmpty()) tbxFileName_->setText(path);
  return path;
}

void FrmSetupSetting::onBrowse() {
  if (chooseFile(false).isEmpty()) return;
  cmdExport_->setEnabled(true);
  cmdImport_->setEnabled(true);
}

void FrmSetupSetting::onExport() {
  const QString path = chooseFile(true);
  if (path.isEmpty()) return;  // nothing chosen, nothing written
  farmFileInfo_->setTitle("Import/Export Setting to " + path);
  std::vector<SettingsRow> rows;
  for (int i = 0; i < objectCount(); ++i) {
    // Rows are taken from the grid's text as shown, in index, sub, name, flag, comment, value
    // order; the Unit column is not written.
    rows.push_back({cell(msfgSDO_, i, kIndex).toStdString(), cell(msfgSDO_, i, kSub).toStdString(),
                    cell(msfgSDO_, i, kName).toStdString(), cell(msfgSDO_, i, kFlag).toStdString(),
                    cell(msfgSDO_, i, kComment).toStdString(),
                    cell(msfgSDO_, i, kValue).toStdString()});
  }
  if (!writeSettingsFile(path.toStdString(), tbxDeviceID_->text().toStdString(), rows)) {
    showMessage(this, "FILE WRITE ERROR.[" + path + "]");
  }
}

int FrmSetupSetting::LoadDeviceSDOSetting(int dwBoardNo, const QString& sfileName) {
  if (dwBoardNo < 0 || dwBoardNo >= kMaxDevices) return 1;
  // The file is checked against the device ID text; a mismatch comes back as kIdError.
  SdoFile file = readSettingsFile(sfileName.toStdString(), tbxDeviceID_->text().toStdString());
  if (file.status != SdoFile::Status::kOk) {
    showMessage(this, settingsMessage(file.status, QString::fromStdString(file.detail)));
    return 1;
  }
  // Only a file that passed replaces the settings table and count; after a failure both keep their
  // previous contents.
  context_.state.sdoCount[dwBoardNo] = static_cast<int>(file.objects.size());
  context_.state.sdoSettings[dwBoardNo] = std::move(file.objects);
  return 0;
}

void FrmSetupSetting::onImport() {
  const QString path = chooseFile(false);
  if (path.isEmpty()) return;
  farmFileInfo_->setTitle("Import/Export Setting to " + path);
  cmdSave_->setEnabled(true);
  // A failed load shows two messages: the check's own from LoadDeviceSDOSetting, then this one.
  if (LoadDeviceSDOSetting(device_, path) != 0) {
    showMessage(this, "Load Setting File Fail");
    return;
  }
  // Auto Update is turned off so the next timed read does not overwrite the imported values in the
  // grid.
  chkAutoUpdate_->setChecked(false);
  timer1_->stop();
  const std::vector<SdoDescription>& settings = context_.state.sdoSettings[device_];
  // Settings are matched to grid rows by position, not by index and subindex: setting i goes to
  // row i.
  const int rows = std::min(static_cast<int>(settings.size()), msfgSDO_->rowCount());
  for (int i = 0; i < rows; ++i) {
    const QString value = QString::number(settings[i].value);
    // Unchanged values keep their colour; values that differ are shown red until a Save reads them
    // back.
    if (cell(msfgSDO_, i, kValue) == value) continue;
    setCell(msfgSDO_, i, kValue, value);
    msfgSDO_->item(i, kValue)->setForeground(Qt::red);
  }
  cmdSave_->setEnabled(true);
}

void FrmSetupSetting::onSave() {
  // Only what an import loaded is written: a failed import leaves nothing to save.
  const std::vector<SdoDescription>& settings = context_.state.sdoSettings[device_];
  const int count = std::min(context_.state.sdoCount[device_], static_cast<int>(settings.size()));
  const auto device = static_cast<uint16_t>(device_);
  for (int i = 0; i < count; ++i) {
    // A copy, so the size looked up from the description table does not change the shared
    // settings.
    SdoDescription s = settings[i];
    s.size = describedSize(s);
    const int16_t written = writeObject(context_.lib(), device, s, s.value);
    int32_t value = 0;
    const int16_t read = readObject(context_.lib(), device, s, value);
    // Settings past the last grid row are still written and read back; they are just not shown.
    if (i >= msfgSDO_->rowCount()) continue;
    // Example: the write returns 0 and the read returns 0 but gives 7 for a setting of 5, so the
    // cell shows "Err(0)"; a failed read shows its own code instead of the write's.
    if (read == 0 && value == s.value) {
      if (auto* item = msfgSDO_->item(i, kValue)) item->setForeground(Qt::black);
    } else {
      setCell(msfgSDO_, i, kValue, "Err(" + QString::number(read != 0 ? read : written) + ")");
    }
  }
}

uint8_t FrmSetupSetting::describedSize(const SdoDescription& object) {
  for (const SdoDescription& described : descriptions()) {
    if (described.index == object.index && described.subIndex == object.subIndex) {
      return described.size;
    }
  }
  // Objects that are not found fall back to the 32-bit calls in readObject and writeObject.
  return 4;
}

void FrmSetupSetting::onModifyId() {
  // Taken as a decimal integer: the digits before any point.
  const QString digits = tbxAliasNum_->text().section('.', 0, 0);
  bool isNumber = false;
  // An empty box means ID 0; text that does not parse as a number leaves isNumber false.
  const qulonglong id = digits.isEmpty() ? 0 : digits.toULongLong(&isNumber);
  // Example: "300.7" gives 300, which is sent; "70000" is more than 65535, so the method returns
  // without a message.
  if ((!digits.isEmpty() && !isNumber) || id > kMaxDeviceId) return;
  const int16_t result =
      context_.lib().setDeviceId(static_cast<uint16_t>(device_), static_cast<uint32_t>(id));
  if (result != 0) {
    showMessage(this, statusText(context_, "Set Device ID fail.Error Code:", result));
    return;
  }
  showMessage(this, "Power cycle required and restart program to refresh Device ID");
}

void FrmSetupSetting::closeEvent(QCloseEvent* event) {
  // Stopping the timer keeps fillGrid from running while the window closes and is deleted.
  timer1_->stop();
  event->accept();
}

}  // namespace orvx::utility
