// FWUpdater: the firmware updater's window. It adds the module's versions and the firmware
// download to the shared window and holds the library only for the length of an operation:
// initialised for it, closed after it. A download ends with the versions read again and the
// program's end.
#pragma once

#include "segment_startup.h"
#include "tool_window.h"

namespace orvx::tools {

class UpdaterWindow : public ToolWindow {
  Q_OBJECT

 public:
  // `programFolder` is where the file dialog starts and a backup goes when the file box is
  // empty.
  UpdaterWindow(app::LibraryLoader& library, const QString& programFolder,
                QWidget* parent = nullptr);
  ~UpdaterWindow() override;

 private:
  QWidget* buildInformation();
  void modulesListed() override;
  void moduleChosen(int module) override;
  bool withLibrary(const std::function<void()>& operation) override;
  bool savesEeprom() const override { return false; }
  QString browseFilter() const override;
  QString browseFolder() const override;
  void fileChosen(const QString& path) override;
  void onExit() override;
  void releaseLibrary() override;

  // ORVX_Init on the adapter found at the start; a failure ends the program after its message.
  bool initLibrary();
  void closeLibrary();
  void onUpdate();
  // The download with its first caption; false after its failure's message.
  bool download(const QString& keptCaption);
  void showTransferProgress(const QString& keptCaption);
  // Initialises again, reads the versions and says whether the module runs new firmware.
  void confirmUpdate(const QString& keptCaption);
  void reportVersions(const QString& keptCaption, const app::DeviceVersions& versions);
  void showVersions(const app::DeviceVersions& versions);

  QLineEdit* tbxHWVer_;
  QLineEdit* tbxFWVer_;
  QPushButton* cmdUpdate_;
};

}  // namespace orvx::tools
