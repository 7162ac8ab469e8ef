/*
 * Specialises the shared tool window for programming EEPROM from an image file. It adds a
 * programming button, starts cyclic operation on the working adapter once the modules are listed,
 * and stops that operation and closes the library when released. The programming button is enabled
 * only after Browse yields a file. Recovery writes that file's image to the selected module and
 * reports the status. On a failed write it also reports the first word that did not take, when
 * that is known. The destructor goes through release, which runs releaseLibrary at most once.
 */
#include "editor_window.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace orvx::tools {
namespace {

const ToolDesign kEditorDesign{
    .objectName = "Form1",
    .caption = "ORVX EPPROM Programmer",
    .programName = "ORVXEditor",
    .fileBoxText =
        "------------------------------Select BIN file----------------------------------",
    .deviceNameError = "Get Device Name Err",
};

// Cyclic operation as the programmer runs it: a 20 ms period, 100 short cycles tolerated.
constexpr uint16_t kCyclePeriodMs = 20;
constexpr uint32_t kLowWkcTolerance = 100;

}  // namespace

EditorWindow::EditorWindow(app::LibraryLoader& library, const QString& programFolder,
                           QWidget* parent)
    : ToolWindow(library, programFolder, kEditorDesign, parent) {
  cmdRecover_ = new QPushButton("Programming EEPROM(SII)");
  cmdRecover_->setObjectName("cmdRecover");
  cmdRecover_->setEnabled(false);
  connect(cmdRecover_, &QPushButton::clicked, this, &EditorWindow::onRecover);
  programButtons_->addWidget(cmdRecover_);
}

EditorWindow::~EditorWindow() {
  release();
}

void EditorWindow::modulesListed() {
  selectFirstModule();
  // The adapter in the list at this point is the one load initialised, and releaseLibrary stops
  // the task on that same index. The adapter list is locked after load, so the index cannot change
  // in between.
  lib().startDeviceOpTask(cbxSelectAdapter_->currentIndex(), kCyclePeriodMs, kLowWkcTolerance);
}

QString EditorWindow::browseFilter() const {
  return "ini(*.bin)";
}

void EditorWindow::fileChosen(const QString& path) {
  if (path.isEmpty()) return;
  cmdRecover_->setEnabled(true);
  cmdBackup_->setEnabled(true);
}

void EditorWindow::onRecover() {
  // module() is -1 while no module is selected, for example when the list is cleared or empty.
  if (module() < 0) return;
  const QString path = tbxFileName_->text();
  const QByteArray file = path.toLocal8Bit();
  // EXIT is disabled for the whole write and enabled again after either outcome, so the button
  // cannot end the program mid-write.
  cmdExit_->setEnabled(false);
  const int16_t status = lib().recoverBin(static_cast<uint16_t>(module()), file.constData());
  if (status != 0) {
    message(failureText("Programming EEPROM Error!", status, path, failedWord(status)));
  } else {
    message("Programming EEPROM successfully");
    message("Please reboot(power off/on) the module for the settings to work correctly");
  }
  cmdExit_->setEnabled(true);
}

void EditorWindow::onExit() {
  endProgram();
}

void EditorWindow::releaseLibrary() {
  // Does nothing when no adapter initialised, or when the library has already been closed.
  if (!libraryOpen_) return;
  lib().stopDeviceOpTask(cbxSelectAdapter_->currentIndex());
  lib().close();
  libraryOpen_ = false;
}

}  // namespace orvx::tools
