// frmMain: the utility's main window. It initialises the library on the first adapter that
// works, lists the devices and opens the windows for the selected one. It owns the program-wide
// state the other windows work with.
#pragma once

#include <QPointer>
#include <QWidget>

#include "utility_context.h"

class QComboBox;
class QGroupBox;
class QVBoxLayout;
class QLabel;
class QListWidget;

namespace orvx::utility {

class CandyButton;
class FrmInformation;

class FrmMain : public QWidget {
  Q_OBJECT

 public:
  // `programFolder` is where the program's files are (DEVDATA) and its report goes.
  FrmMain(app::LibraryLoader& library, const QString& programFolder, QWidget* parent = nullptr);
  ~FrmMain() override;

  // The window's start: lists the adapters, initialises the library on the first adapter that
  // works, starts the cyclic task and lists the devices. False (after its message, and
  // programEnded) when the adapters cannot be listed.
  bool load();

  // Reads the description file `sfileName` into the description table of device `dwBoardNo`
  // and sets its object count; 0 on success, 1 after a file that is not a description file.
  int LoadDeviceSDOInfo(int dwBoardNo, const QString& sfileName);

  UtilityContext& context() { return context_; }

 signals:
  // The program is to end: the library has been stopped and closed.
  void programEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildWindow();
  QGroupBox* buildDeviceList();
  QVBoxLayout* buildButtons();
  bool listAdapters();
  void startOnFirstAdapter();
  void listDevices();
  void onDeviceSelected(int row);
  void onSetup();
  void onTest();
  void onInfo();
  void onAbout();
  void shutDown();
  // The selected device, or -1 after the "Please Select the Device" message.
  int selectedDevice();

  UtilityContext context_;
  bool started_ = false;  // load() has used the library
  bool ended_ = false;
  QComboBox* cbxSelectAdapter_;
  QListWidget* lstDeviceList_;
  CandyButton* cmdSetup_;
  CandyButton* cmdTest_;
  CandyButton* cmdInfo_;
  CandyButton* cmdAbout_;
  CandyButton* cmdExit_;
  FrmInformation* frmInformation_;
};

}  // namespace orvx::utility
