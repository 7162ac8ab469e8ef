// Form1: the EEPROM programmer's window. It keeps the library initialised, with cyclic operation
// running, from its start to its end, and adds programming a module's EEPROM from an image file
// to the shared window.
#pragma once

#include "tool_window.h"

namespace orvx::tools {

class EditorWindow : public ToolWindow {
  Q_OBJECT

 public:
  // `programFolder` is where a backup goes when the file box is empty.
  EditorWindow(app::LibraryLoader& library, const QString& programFolder,
               QWidget* parent = nullptr);
  ~EditorWindow() override;

 private:
  void modulesListed() override;
  QString browseFilter() const override;
  void fileChosen(const QString& path) override;
  void onExit() override;
  void releaseLibrary() override;
  void onRecover();

  QPushButton* cmdRecover_;
};

}  // namespace orvx::tools
