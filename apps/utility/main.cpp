// PelmoUtility: the splash for a second, then the main window on the first adapter that works.
#include <QApplication>
#include <QTimer>
#include <memory>

#include "frm_main.h"
#include "frm_splash.h"
#include "messages.h"
#include "program_folder.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(orvx::utility::kApplicationTitle);
  std::unique_ptr<orvx::utility::FrmMain> frmMain;
  orvx::utility::FrmSplash frmSplash;
  QObject::connect(&frmSplash, &orvx::utility::FrmSplash::finished, [&frmMain] {
    frmMain = std::make_unique<orvx::utility::FrmMain>(
        orvx::app::programLibrary(), QString::fromStdString(orvx::app::programFolder()));
    QObject::connect(frmMain.get(), &orvx::utility::FrmMain::programEnded, qApp,
                     &QApplication::quit, Qt::QueuedConnection);
    frmMain->show();
    // Loading takes a while (the segment goes to OP): the splash closes first.
    QTimer::singleShot(0, frmMain.get(), &orvx::utility::FrmMain::load);
  });
  frmSplash.show();
  return QApplication::exec();
}
