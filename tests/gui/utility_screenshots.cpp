// Screenshots of every window of the utility, taken from the X server (Xvfb with a window
// manager, see scripts/screenshots.sh) while the windows run against a virtual segment:
//   utility_screenshots FOLDER
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdio>

#include "candy_button.h"
#include "frm_splash.h"
#include "gui_support.h"
#include "screenshot.h"

using namespace orvx::testing;
using orvx::utility::CandyButton;

namespace {

// Five modules; the tour opens its panels through rows 1 to 3 of the device list.
constexpr const char* kSegment =
    "slave QN4-05 alias=1\n"
    "slave QM-7112-32 alias=2\n"
    "slave QM-7101 alias=4\n"
    "slave QM-7105 alias=5\n"
    "slave QM-7119 alias=7\n";

class Tour {
 public:
  explicit Tour(QString folder) : folder_(std::move(folder)) {}

  // The splash is shot first, before the segment exists, since it needs no session.
  bool run() {
    splash();
    QString error;
    if (!session_.start(kSegment, 0, error)) {
      std::fprintf(stderr, "utility_screenshots: %s\n", qPrintable(error));
      return false;
    }
    prepareModules();
    mainWindow();
    testPanels();
    settings();
    about();
    // The segment is taken down before ok_ is returned, whether or not every shot succeeded.
    session_.stop();
    return ok_;
  }

 private:
  QString path(const char* name) const { return folder_ + "/" + name + ".png"; }
  void shoot(QWidget* window, const char* name) { ok_ = saveScreenshot(window, path(name)) && ok_; }
  QString sim(const QString& line) { return session_.sim(line); }
  QListWidget* list() { return child<QListWidget>(&session_.main(), "lstDeviceList"); }

  // openFor opens the named window from the given list row and button; each opened window is moved
  // to the same spot for its shot.
  QWidget* open(int row, const char* button, const char* window) {
    QWidget* opened = openFor(session_.main(), row, button, window);
    opened->move(60, 60);
    return opened;
  }

  void splash() {
    orvx::utility::FrmSplash splash;
    splash.show();
    shoot(&splash, "frmSplash");
  }

  void prepareModules() {
    sim("set-power 1 24.1 23.8 1.25");
    sim("set-di 2 1 1");
    sim("set-di 2 4 1");
    // One raw code per channel 0 to 7, ranging from -32767 to 32767, so the analog panel shows
    // varied readings.
    const int codes[] = {16384, -8192, 32767, 1200, -32767, 9830, 0, 22000};
    for (int c = 0; c < 8; ++c) sim(QString("set-ai 3 %1 %2").arg(c).arg(codes[c]));
    sim("od-write 4 0x8010 9 02 00 00 00");
    QTest::qWait(300);  // a few cycles bring the readings into the process image
  }

  void mainWindow() {
    session_.main().move(40, 40);
    // currentRowChanged fires only on a change, so row 1 is selected first to make the move to row
    // 0 a real change.
    list()->setCurrentRow(1);
    list()->setCurrentRow(0);
    shoot(&session_.main(), "frmMain");
    // Queued before cmdInfo is clicked, so the information window is shot while open.
    modals_.then(inspect([this](QWidget* info) { shoot(info, "frmInformation"); }));
    child<CandyButton>(&session_.main(), "cmdInfo")->click();
  }

  void testPanels() {
    QWidget* digital = open(1, "cmdTest", "frmTEST");
    // Three outputs are switched so the output panel is shot with some of them on.
    for (const char* output : {"vDO(0)", "vDO(3)", "vDO(6)"}) {
      child<QPushButton>(digital, output)->click();
    }
    shoot(digital, "frmTEST-digital-output");
    // The input tab needs a short wait for the set inputs to show.
    child<QTabWidget>(digital, "tabTest")->setCurrentIndex(2);
    QTest::qWait(400);
    shoot(digital, "frmTEST-digital-input");
    child<QTabWidget>(digital, "tabTest")->setCurrentIndex(5);
    // A TxPDO length is chosen before cmdGetTxPDO so the misc tab shows a read result.
    child<QComboBox>(digital, "cbxTxPDOLen")->setCurrentIndex(1);
    child<QPushButton>(digital, "cmdGetTxPDO")->click();
    shoot(digital, "frmTEST-misc");
    digital->close();

    QWidget* analogIn = open(2, "cmdTest", "frmTEST");  // after its hint
    // Pressed, then pressed again 600 ms later, so the shot comes after readings have had time to
    // arrive.
    child<CandyButton>(analogIn, "cmdAIActive")->click();
    QTest::qWait(600);
    child<CandyButton>(analogIn, "cmdAIActive")->click();
    shoot(analogIn, "frmTEST-analog-input");
    analogIn->close();

    QWidget* analogOut = open(3, "cmdTest", "frmTEST");
    child<QComboBox>(analogOut, "cbxAOVoltageRange")->setCurrentIndex(3);
    child<QScrollBar>(analogOut, "VScrollV")->setValue(25);
    shoot(analogOut, "frmTEST-analog-output");
    analogOut->close();
  }

  void settings() {
    QWidget* window = open(3, "cmdSetup", "frmSetupSetting");
    // Enlarged so the SDO grid shows more of its columns in the shot.
    window->resize(900, 360);
    shoot(window, "frmSetupSetting");
    // The value dialog the double click opens gets "3" typed in before its shot.
    modals_.then(inspect([this](QWidget* dialog) {
      child<QLineEdit>(dialog, "tbxDecVal")->setText("3");
      shoot(dialog, "frmSetSDOValue");
    }));
    auto* grid = child<QTableWidget>(window, "msfgSDO");
    // The click selects cell (1, 4) and the double click on the same point opens the value dialog.
    const QPoint at = grid->visualItemRect(grid->item(1, 4)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    window->close();
  }

  void about() {
    modals_.then(inspect([this](QWidget* dialog) { shoot(dialog, "frmAbout"); }));
    child<CandyButton>(&session_.main(), "cmdABOUT")->click();
  }

  QString folder_;
  UtilitySession session_;
  ModalAnswerer modals_;
  bool ok_ = true;
};

}  // namespace

// Same entry as the tools tour: the callback gets the output folder and returns whether every shot
// was saved.
int main(int argc, char** argv) {
  return runScreenshots(argc, argv, "utility_screenshots",
                        [](const QString& folder) { return Tour(folder).run(); });
}
