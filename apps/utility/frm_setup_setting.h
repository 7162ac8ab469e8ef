// frmSetupSetting: the CoE objects a device offers for configuration (from its description
// file in DEVDATA) with their values read from the device; single values changed, all values
// exported to and imported from a settings file and saved to the device; the device ID.
#pragma once

#include <QWidget>

#include "utility_context.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace orvx::utility {

class CandyButton;
class FrmMain;

class FrmSetupSetting : public QWidget {
  Q_OBJECT

 public:
  FrmSetupSetting(FrmMain& main, int device);

  // Reads the device's description file, fills the grid from the device and shows the window;
  // without a description file only the device-ID part is shown.
  void open();

  // Reads the settings file `sfileName` into the settings table of device `dwBoardNo` and sets
  // its object count; 0 on success, 1 (after its message) when a check failed.
  int LoadDeviceSDOSetting(int dwBoardNo, const QString& sfileName);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildWindow();
  QGroupBox* buildDeviceFrame();
  QGroupBox* buildFileFrame();
  void fillGrid();
  void onAutoUpdate();
  void onCellDoubleClicked(int row, int column);
  void onBrowse();
  void onExport();
  void onImport();
  void onSave();
  void onModifyId();
  // A path from the file dialog (for saving or opening) put into the file box; "" when none
  // was chosen.
  QString chooseFile(bool forSaving);
  const std::vector<SdoDescription>& descriptions();
  // Objects of the description table that the object count covers, and of those the rows the
  // grid has.
  int describedCount();
  int objectCount();
  // The size the description file gives the object (a settings file does not say), else 4.
  uint8_t describedSize(const SdoDescription& object);

  FrmMain& main_;
  UtilityContext& context_;
  int device_;
  bool updating_ = false;
  QGroupBox* farmFileInfo_;
  QGroupBox* framFileSetting_;
  QLineEdit* tbxAliasNum_;
  QLineEdit* tbxDeviceID_;
  QLineEdit* tbxFileName_;
  CandyButton* cmdExport_;
  CandyButton* cmdImport_;
  CandyButton* cmdSave_;
  QCheckBox* chkAutoUpdate_;
  QTimer* timer1_;
  QTableWidget* msfgSDO_;
};

}  // namespace orvx::utility
