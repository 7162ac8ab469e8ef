// The window both service tools are made of: the adapter and module lists, the programming frame
// with the EEPROM buttons and the file box, the hex dump, the notes and the picture, with the
// handlers they share. The EEPROM programmer (Form1) and the firmware updater (FWUpdater) add
// their own controls and differ in how they hold the library: the programmer keeps it
// initialised with cyclic operation running, the updater initialises it for each operation and
// closes it again.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "eeprom_image.h"
#include "library_loader.h"
#include "segment_startup.h"

class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvx::tools {

inline constexpr int kMaxModules = app::kMaxProgramDevices;

// What sets a tool's window apart in the shared part.
struct ToolDesign {
  const char* objectName;       // the window's name
  QString caption;              // the caption until an adapter is chosen
  const char* programName;      // the title of the plain message boxes
  const char* fileBoxText;      // tbxFileName's first text
  const char* deviceNameError;  // the message of a failed name query
};

class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  ~ToolWindow() override;

  // The window's start: lists the adapters, initialises the library on the first that works and
  // lists its modules. False (after its message, and programEnded) when the adapters cannot be
  // listed.
  bool load();

 signals:
  // The program is to end; the library has been released.
  void programEnded();

 protected:
  ToolWindow(app::LibraryLoader& library, QString programFolder, const ToolDesign& design,
             QWidget* parent);

  // ---- What each tool does its own way.
  // After the adapter's modules are listed: selects the first and holds the library its way.
  virtual void modulesListed() = 0;
  // A module was chosen in the list (index 0 or more).
  virtual void moduleChosen(int module);
  // Runs `operation` on the initialised library; false, without running it, when the library
  // could not be initialised (the program then ends).
  virtual bool withLibrary(const std::function<void()>& operation);
  // Whether Save writes the loaded EEPROM back (the updater's does nothing).
  virtual bool savesEeprom() const { return true; }
  // The file dialog's filter and folder, and what follows the choice (the box holds the path,
  // empty when none was chosen).
  virtual QString browseFilter() const = 0;
  virtual QString browseFolder() const { return {}; }
  virtual void fileChosen(const QString& path) = 0;
  virtual void onExit() = 0;
  // Leaves the library as a closing window must: stopped and closed.
  virtual void releaseLibrary() = 0;

  // A closing window ends the program, unless a long operation is under way.
  void closeEvent(QCloseEvent* event) override;
  // Calls releaseLibrary() once; the tools' destructors call it as well.
  void release();

  // ---- For the tools' own handlers.
  const app::LibraryTable& lib() { return library_.table(); }
  // A plain message box, with the program's name as title unless one is given.
  void message(const QString& text, const QString& title = {});
  // `text` and the status appended, with the reason when the library could not be reached.
  QString statusText(const char* text, int16_t status);
  // A failure's message: statusText(), then what the code means for the module or the image
  // file at `path` on a line of its own (failureDetail).
  QString failureText(const char* text, int16_t status, const QString& path = {},
                      int32_t failedWord = -1);
  // The first EEPROM word the selected module's last write did not take, when `status` says one
  // did not; -1 otherwise or when the library cannot say. Asked while the library is held.
  int32_t failedWord(int16_t status);
  // Waits `ms` milliseconds: the caption is repainted and timers run, the user's input waits.
  void pause(int ms);
  // Releases the library (once) and ends the program.
  void endProgram();
  void selectFirstModule();
  // Writes `words` to the selected module's EEPROM; a failed write gets its message.
  void writeEeprom(const EepromWords& words);

  int adapter() const { return adapter_; }
  int module() const { return module_; }
  const QString& programFolder() const { return programFolder_; }
  const EepromBytes& readBuffer() const { return readBuffer_; }
  // Whether the read buffer holds the selected module's EEPROM (what Save may write back).
  bool holdsSelectedModule() const { return module_ >= 0 && loadedModule_ == module_; }

  bool libraryOpen_ = false;  // ORVX_Init succeeded and no ORVX_Close followed
  bool busy_ = false;         // an operation that must not be cut short is under way
  QComboBox* cbxSelectAdapter_;
  QComboBox* cbxBoardNo_;
  QGroupBox* framProgram_;
  QPushButton* cmdWriteEEP_;
  QPushButton* cmdBackup_;
  QPushButton* cmdExit_;
  QLineEdit* tbxFileName_;
  // Where a tool adds its own buttons to the programming frame, and its own frames above the
  // notes.
  QBoxLayout* programButtons_;
  QBoxLayout* sideColumn_;

 private:
  void buildWindow();
  QGroupBox* buildModuleFrame();
  QGroupBox* buildProgramFrame();
  QGroupBox* buildNotes();
  void listAdapters(const std::vector<std::string>& descriptions);
  void listModules(int32_t count);
  void onModuleSelected(int index);
  void onLoadEeprom();
  void showDump();
  void onSaveEeprom();
  void onClearEeprom();
  void onBrowse();
  void onBackup();
  QString backupPath(bool& redirected);

  app::LibraryLoader& library_;
  QString programFolder_;
  ToolDesign design_;
  bool ended_ = false;
  bool released_ = false;
  int adapter_ = -1;
  int module_ = -1;
  int loadedModule_ = -1;  // whose EEPROM the read buffer holds; -1: none
  std::array<DeviceRecord, kMaxModules> devices_{};
  EepromBytes readBuffer_{};
  EepromWords writeBuffer_{};
  QPushButton* cmdReadEEP_;
  QPushButton* command1_;
  QPlainTextEdit* text2_;
};

}  // namespace orvx::tools
