/*
 * Runs the firmware updater's window on top of the shared tool window. It adds a frame with the
 * module's hardware and firmware versions and the update button, and opens the library only around
 * each operation. Choosing a module opens the library, waits a second, reads the versions and
 * closes it again; an empty firmware version ends the program. An update asks for confirmation,
 * then downloads the chosen file with busy_ set and the programming frame and module list
 * disabled. After a download it steps the caption through percentages, reads the versions again,
 * compares the firmware with the box and ends the program.
 */
#include "updater_window.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "program_version.h"
#include "tool_messages.h"
#include "tool_texts.h"

namespace orvx::tools {
namespace {

// The caption carries the program's version and stays until an adapter is chosen.
ToolDesign updaterDesign() {
  return {
      .objectName = "FWUpdater",
      .caption = QString::fromStdString(updaterCaption(app::programVersion())),
      .programName = "ORVXFWUpdater",
      .fileBoxText =
          "------------------------------Select efw file----------------------------------",
      .deviceNameError = "Get Device Name Error",
  };
}

// The length of each pause between steps. During a pause the caption is repainted and timers run.
constexpr int kStepMs = 1000;
constexpr const char* kErrorTitle = "ERROR";
// Shown one after another after a successful download: six captions with pauses only between them,
// so 25% appears at once and 75% five seconds later.
constexpr const char* kTransferSteps[] = {"(Updating...25%)", "(Updating...35%)",
                                          "(Updating...45%)", "(Updating...55%)",
                                          "(Updating...65%)", "(Updating...75%)"};

// Read-only, and "None" until the module's versions have been read.
QLineEdit* versionBox(const char* name) {
  auto* box = new QLineEdit("None");
  box->setObjectName(name);
  box->setReadOnly(true);
  return box;
}

QLabel* versionLabel(const char* name, const char* caption) {
  auto* label = new QLabel(caption);
  label->setObjectName(name);
  return label;
}

}  // namespace

UpdaterWindow::UpdaterWindow(app::LibraryLoader& library, const QString& programFolder,
                             QWidget* parent)
    : ToolWindow(library, programFolder, updaterDesign(), parent) {
  // Position 1 places the information frame after the side column's first item.
  sideColumn_->insertWidget(1, buildInformation());
  // The updater never enables this button, so only backup and update follow a chosen file.
  cmdWriteEEP_->setEnabled(false);
}

// release() calls releaseLibrary() once, which here closes the library.
UpdaterWindow::~UpdaterWindow() {
  release();
}

QWidget* UpdaterWindow::buildInformation() {
  tbxHWVer_ = versionBox("tbxHWVer");
  tbxFWVer_ = versionBox("tbxFWVer");
  cmdUpdate_ = new QPushButton("Firmware Update");
  cmdUpdate_->setObjectName("cmdUpdate");
  // Stays off until fileChosen accepts a path.
  cmdUpdate_->setEnabled(false);
  connect(cmdUpdate_, &QPushButton::clicked, this, &UpdaterWindow::onUpdate);
  auto* framInfo = new QGroupBox("DeviceInformation");
  framInfo->setObjectName("framInfo");
  auto* layout = new QGridLayout(framInfo);
  layout->addWidget(versionLabel("lblHWVer", "Hardware Version"), 0, 0);
  layout->addWidget(tbxHWVer_, 0, 1);
  layout->addWidget(versionLabel("lblFWVer", "Firmware Version"), 1, 0);
  layout->addWidget(tbxFWVer_, 1, 1);
  // Outside the programming frame, which a download disables: a failed one may be tried again.
  layout->addWidget(cmdUpdate_, 2, 0, 1, 2);
  return framInfo;
}

// load() left the library initialised to list the modules. It is closed here first, so that the
// library is held only during an operation, and then the first module is selected.
void UpdaterWindow::modulesListed() {
  closeLibrary();
  selectFirstModule();
}

bool UpdaterWindow::initLibrary() {
  int32_t count = 0;
  const int16_t status = lib().init(static_cast<uint16_t>(adapter()), &count);
  // On any nonzero status the message shows the status and the program ends. Callers then return
  // without running their step.
  if (status != 0) {
    message(statusText("Driver Initial Error!!Error Code:", status));
    endProgram();
    return false;
  }
  libraryOpen_ = true;
  return true;
}

void UpdaterWindow::closeLibrary() {
  lib().close();
  libraryOpen_ = false;
}

void UpdaterWindow::moduleChosen(int module) {
  // The library is open only while the versions are read. An empty firmware string counts as a
  // failed read.
  if (!initLibrary()) return;
  pause(kStepMs);
  const app::DeviceVersions versions = app::readDeviceVersions(lib(), module);
  closeLibrary();
  showVersions(versions);
  if (versions.firmware.empty()) {
    showMessage(this, kErrorTitle, "Get Module Information Fail", QMessageBox::Critical);
    endProgram();
  }
}

void UpdaterWindow::showVersions(const app::DeviceVersions& versions) {
  tbxHWVer_->setText(QString::fromStdString(versions.hardware));
  tbxFWVer_->setText(QString::fromStdString(versions.firmware));
}

// A shared handler's operation runs between init and close. When init fails, the program has
// already been told to end.
bool UpdaterWindow::withLibrary(const std::function<void()>& operation) {
  if (!initLibrary()) return false;
  operation();
  closeLibrary();
  return true;
}

QString UpdaterWindow::browseFilter() const {
  return "ini(*.efw)";
}

QString UpdaterWindow::browseFolder() const {
  return programFolder();
}

void UpdaterWindow::fileChosen(const QString& path) {
  // Counts code points, not UTF-16 units. A path of exactly kFirmwarePathLimit characters is
  // refused, and an empty path turns both buttons off without a message.
  const auto characters = static_cast<size_t>(path.toUcs4().size());
  const bool accepted = !path.isEmpty() && characters < kFirmwarePathLimit;
  if (!path.isEmpty() && !accepted) message("File path too long, it over the 256");
  cmdUpdate_->setEnabled(accepted);
  cmdBackup_->setEnabled(accepted);
}

void UpdaterWindow::onUpdate() {
  // Exit and Update go off before the question, so neither can be pressed during it or during the
  // download. Declining turns both back on.
  cmdExit_->setEnabled(false);
  cmdUpdate_->setEnabled(false);
  if (confirmWarning(this, "WARNING",
                     "Update the firmware will to change Device Firmware Version.")) {
    // Kept so that the progress texts can be appended to it and it can be restored after a
    // failure.
    const QString kept = windowTitle();
    framProgram_->setEnabled(false);
    cbxBoardNo_->setEnabled(false);
    // busy_ keeps closeEvent from ending the program while the download runs.
    busy_ = true;
    if (download(kept)) {
      confirmUpdate(kept);
      return;  // the program has ended
    }
    // After a failed download, only Update and Exit come back. The programming frame and the
    // module list stay disabled.
    busy_ = false;
  }
  cmdUpdate_->setEnabled(true);
  cmdExit_->setEnabled(true);
}

bool UpdaterWindow::download(const QString& keptCaption) {
  setWindowTitle(keptCaption + "(Start Updating...0%)");
  // The byte array is kept in a local so the pointer passed to fwUpdate stays valid for the whole
  // call.
  const QByteArray file = tbxFileName_->text().toLocal8Bit();
  // fwUpdate gets the adapter and module directly, without initLibrary.
  const int16_t status = lib().fwUpdate(static_cast<uint16_t>(adapter()),
                                        static_cast<uint16_t>(module()), file.constData());
  if (status == 0) return true;
  // A download that failed on the way may leave the adapter open: closed, as between all of
  // the updater's operations.
  closeLibrary();
  setWindowTitle(keptCaption);
  message(statusText("Firmware Update fail!", status));
  return false;
}

void UpdaterWindow::showTransferProgress(const QString& keptCaption) {
  bool first = true;
  for (const char* step : kTransferSteps) {
    if (!first) pause(kStepMs);
    first = false;
    setWindowTitle(keptCaption + step);
  }
}

// If initLibrary fails here, it has already ended the program.
void UpdaterWindow::confirmUpdate(const QString& keptCaption) {
  showTransferProgress(keptCaption);
  if (!initLibrary()) return;
  pause(kStepMs);
  // The module is taken again from the list's current index, which the disabled list cannot have
  // changed.
  const int selected = cbxBoardNo_->currentIndex();
  setWindowTitle(keptCaption + "(Updating...85%)");
  const app::DeviceVersions versions =
      app::readDeviceVersions(lib(), static_cast<uint32_t>(selected));
  pause(kStepMs);
  setWindowTitle(keptCaption + "(Updating...95%)");
  pause(kStepMs);
  setWindowTitle(keptCaption + "(Updating...99%)");
  // The library is closed before the outcome's message box is shown. One more pause follows before
  // the end.
  closeLibrary();
  reportVersions(keptCaption, versions);
  pause(kStepMs);
  endProgram();
}

void UpdaterWindow::reportVersions(const QString& keptCaption,
                                   const app::DeviceVersions& versions) {
  const QString firmware = QString::fromStdString(versions.firmware);
  // The comparison is with the firmware box, which still holds the version read when the module
  // was chosen. For example, "1.02" before and "1.03" now counts as complete, and a new version
  // updates both boxes.
  if (firmware.isEmpty()) {
    // No answer is no new version: the update is not confirmed.
    showMessage(this, kErrorTitle, "Get Module Information Fail", QMessageBox::Critical);
  } else if (firmware != tbxFWVer_->text()) {
    showVersions(versions);
    setWindowTitle(keptCaption + "(Update Finish...100%)");
    showMessage(this, "COMPLETE", QString::fromStdString(firmwareUpdatedMessage(versions.firmware)),
                QMessageBox::Information);
  } else {
    showMessage(this, kErrorTitle,
                "The firmware update is not completed. Please confirm whether the firmware "
                "version number is correct.",
                QMessageBox::Critical);
  }
}

void UpdaterWindow::onExit() {
  endProgram();
}

// A close is all the updater needs, since it never keeps the library running between operations.
void UpdaterWindow::releaseLibrary() {
  closeLibrary();
}

}  // namespace orvx::tools
