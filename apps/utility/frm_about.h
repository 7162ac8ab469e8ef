// frmAbout: the program's name and version, the system it runs on, and whether the files it
// depends on are there (the library it loads and the packet-capture library under it).
#pragma once

#include <QDialog>

#include "utility_context.h"

class QLabel;

namespace orvx::utility {

class FrmAbout : public QDialog {
  Q_OBJECT

 public:
  FrmAbout(UtilityContext& context, QWidget* owner);

  // The window's load: fills the version and system lines, then checks the files, with a
  // message for the first that is missing.
  void load();

 private:
  UtilityContext& context_;
  QLabel* lblVersion_;
  QLabel* lblOSInfo_;
  QLabel* lblLicenseTo_;
};

}  // namespace orvx::utility
