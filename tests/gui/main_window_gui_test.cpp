// The utility's start: splash, adapters, the device list and the device information, the
// about window, and what the user sees when the library or the adapters fail.
#include <sys/utsname.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <cstring>

#include "candy_button.h"
#include "frm_about.h"
#include "frm_splash.h"
#include "gui_support.h"

using namespace orvx::testing;
using orvx::utility::CandyButton;
using orvx::utility::FrmMain;

namespace {

// A power module, a digital module whose ID has three digits and a counter module with ID 0.
constexpr const char* kSegment =
    "slave QN4-05 alias=1\n"
    "slave QM-7112-32 alias=123\n"
    "slave QM-7119 alias=0\n";

QString blanks(int n) {
  return QString(n, ' ');
}

// Row texts of the device list in order.
QStringList items(QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// A missing box gives a "<no name>" text, so the comparison fails with a readable value instead of
// dereferencing null.
QString field(QWidget* window, const char* name) {
  auto* box = child<QLineEdit>(window, name);
  return box ? box->text() : "<no " + QString(name) + ">";
}

// A library of 34 devices whose cyclic task does not start: more devices than the utility
// keeps records of.
namespace crowded {
int16_t adapterInfo(int16_t* count, uint16_t, char* description) {
  *count = 1;
  std::strcpy(description, "fake0");
  return 0;
}
// Reports 34 devices, two more than the 32 the window lists.
int16_t init(uint16_t, int32_t* count) {
  *count = 34;
  return 0;
}
// A nonzero code, which the window reports as "Start Operation Mode Fail!!Error Code: 9" before it
// carries on.
int16_t startTask(int32_t, uint16_t, uint32_t) {
  return 9;
}
// Names the devices M0 to M33.
int16_t deviceName(uint32_t device, char* name) {
  std::snprintf(name, ORVX_DEVICE_NAME_SIZE, "M%u", device);
  return 0;
}
int16_t deviceInfo(uint32_t device, DeviceRecord* record) {
  *record = DeviceRecord{};
  // The alias is the device index, so row 31 shows [31].
  record->stationAlias = static_cast<uint16_t>(device);
  return 0;
}
int16_t done(int32_t) {
  return 0;
}
int16_t closed() {
  return 0;
}
}  // namespace crowded

}  // namespace

// Slots run in order on one segment of three modules; the last slot replaces that segment with one
// of its own.
class MainWindowGuiTest : public QObject {
  Q_OBJECT

 private:
  UtilitySession session_;
  ModalAnswerer modals_;
  QListWidget* list_ = nullptr;

 private slots:
  void initTestCase() {
    ORVX_QREQUIRE_ROOT();
    QString error;
    QVERIFY2(session_.start(kSegment, 0, error), qPrintable(error));
    list_ = child<QListWidget>(&session_.main(), "lstDeviceList");
    QVERIFY(list_);
  }

  void init() { modals_.clear(); }

  // Each row is a two-digit index, two spaces, the name padded to 17 columns, the alias in
  // brackets as its last two digits, and 15 blanks. For example, alias 1 shows as [01] and alias
  // 123 shows as [23].
  void startUpListsTheModules() {
    QCOMPARE(modals_.texts(), QStringList());
    QCOMPARE(items(list_), QStringList({"00  QN4-05" + blanks(11) + "[01]" + blanks(15),
                                        "01  QM-7112-32" + blanks(7) + "[23]" + blanks(15),
                                        "02  QM-7119" + blanks(10) + "[00]" + blanks(15)}));
    QCOMPARE(list_->currentRow(), 0);
    auto* adapters = child<QComboBox>(&session_.main(), "cbxSelectAdapter");
    QVERIFY(adapters);
    const QString expected = "0-" + QString::fromStdString(session_.segment().primary());
    QCOMPARE(adapters->currentText(), expected);
    QVERIFY(!adapters->isEnabled());
    QCOMPARE(session_.main().windowTitle(), expected);
    QVERIFY(child<CandyButton>(&session_.main(), "cmdTest")->isEnabled());
  }

  void selectingADeviceFillsTheInformationWindow() {
    // Power readings for slave 1; row 0, the QN4-05, shows them below.
    QVERIFY(session_.sim("set-power 1 24.1 23.8 1.25").startsWith("ok"));
    QWidget* info = child(&session_.main(), "frmInformation");
    list_->setCurrentRow(1);
    QCOMPARE(field(info, "tbxP0V"), "00.");  // not a power module: nothing reported
    QCOMPARE(field(info, "tbxTxPDOSize"), "2");
    QCOMPARE(field(info, "tbxRxPDOSize"), "2");
    // The readings reach the process image with the next cycles; the user selects again.
    const auto reselected = [&] {
      list_->setCurrentRow(1);
      list_->setCurrentRow(0);
      return field(info, "tbxP0V");
    };
    QTRY_COMPARE_WITH_TIMEOUT(reselected(), "24.1", kConditionMs);
    QCOMPARE(field(info, "tbxP1V"), "23.8");
    QCOMPARE(field(info, "tbxBusCur"), "01.25");
    QCOMPARE(field(info, "tbxTxPDOSize"), "6");
    QCOMPARE(field(info, "tbxRxPDOSize"), "0");
    QCOMPARE(field(info, "tbxHWver"), "V0.0");
    QCOMPARE(field(info, "tbxFWVer"), "V1.01");

    QString shownPower;
    // Here the information window is modal; inspect reads its field before it is closed, and
    // seen() counts it even though it has no text.
    modals_.then(inspect([&](QWidget* window) { shownPower = field(window, "tbxP0V"); }));
    child<CandyButton>(&session_.main(), "cmdInfo")->click();
    QCOMPARE(modals_.seen().size(), size_t{1});
    QCOMPARE(modals_.seen()[0].objectName, "frmInformation");
    QCOMPARE(modals_.seen()[0].title, "Device Information");
    QCOMPARE(shownPower, "24.1");
  }

  void withoutASelectionTheButtonsAskForADevice() {
    list_->setCurrentRow(-1);
    child<CandyButton>(&session_.main(), "cmdTest")->click();
    child<CandyButton>(&session_.main(), "cmdSetup")->click();
    QCOMPARE(modals_.texts(),
             QStringList({"Please Select the Device", "Please Select the Device"}));
    QCOMPARE(modals_.seen()[0].title, "PelmoUtility");
    QCOMPARE(modals_.seen()[0].icon, QMessageBox::NoIcon);
    QVERIFY(!openWindow(session_.main(), "frmTEST"));
    // Restores the selection that the later tests rely on.
    list_->setCurrentRow(0);
  }

  void theAboutWindowShowsTheSystemAndFindsTheLibraries() {
    utsname names{};
    QCOMPARE(uname(&names), 0);
    QString os, version;
    modals_.then(inspect([&](QWidget* window) {
      os = child<QLabel>(window, "lblOSInfo")->text();
      version = child<QLabel>(window, "lblVersion")->text();
    }));
    child<CandyButton>(&session_.main(), "cmdABOUT")->click();
    QCOMPARE(modals_.seen().size(), size_t{1});  // no message about a missing file
    QCOMPARE(modals_.seen()[0].title, "About the Pelmo Utility");
    // The OS line is built from uname: system name, release, then 64-Bit.
    QCOMPARE(os, QString("%1 %2 64-Bit").arg(names.sysname, names.release));
    QCOMPARE(version, "Product Version: " + QString(ORVX_EXPECTED_VERSION));
  }

  // Runs last: it ends the session for one with two adapters.
  void twoAdaptersWhereOnlyTheSecondWorks() {
    // The first session is stopped before the second one starts its own segment and namespace.
    session_.stop();
    UtilitySession two;
    QString error;
    // One dead adapter before the live one: the utility passes over adapter 0 and settles on
    // adapter 1.
    QVERIFY2(two.start("slave QM-7112-32 alias=7\n", 1, error), qPrintable(error));
    auto* adapters = child<QComboBox>(&two.main(), "cbxSelectAdapter");
    const QString dead = "0-" + QString::fromStdString(two.segment().deadAdapters()[0]);
    const QString live = "1-" + QString::fromStdString(two.segment().primary());
    QVERIFY(adapters->count() >= 2);  // the namespace's loopback may follow
    QCOMPARE(adapters->itemText(0), dead);
    QCOMPARE(adapters->currentText(), live);
    QVERIFY(!adapters->isEnabled());
    QCOMPARE(two.main().windowTitle(), live);
    QCOMPARE(items(child<QListWidget>(&two.main(), "lstDeviceList")),
             QStringList({"00  QM-7112-32" + blanks(7) + "[07]" + blanks(15)}));
    QCOMPARE(modals_.texts(), QStringList());
  }
};

// Without root: the splash, and the program over a library that is missing or crowded.
class StartWithoutSegmentGuiTest : public QObject {
  Q_OBJECT

 private:
  ModalAnswerer modals_;

 private slots:
  // The splash has to close by itself well within 5 s.
  void theSplashShowsTheVersionForASecond() {
    orvx::utility::FrmSplash splash;
    QCOMPARE(child<QLabel>(&splash, "lblVersion")->text(),
             "Version " + QString(ORVX_EXPECTED_VERSION));
    QSignalSpy finished(&splash, &orvx::utility::FrmSplash::finished);
    splash.show();
    QVERIFY(finished.wait(5000));
    QVERIFY(!splash.isVisible());
  }

  void aMissingLibraryIsReportedAndEndsTheProgram() {
    // A library path that cannot be loaded: load fails, programEnded is emitted once, and one
    // message names the path.
    orvx::app::LibraryLoader missing({"/nonexistent/libOrvxlib.so"});
    FrmMain main(missing, "/tmp");
    QSignalSpy ended(&main, &FrmMain::programEnded);
    QVERIFY(!main.load());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(modals_.texts().size(), 1);
    const QString text = modals_.texts()[0];
    QVERIFY2(text.startsWith("Find Adapter Error!!Error Code:-1\ncannot load libOrvxlib.so:"),
             qPrintable(text));
    QVERIFY2(text.contains("/nonexistent/libOrvxlib.so"), qPrintable(text));

    // Of the about window's checks only the first one speaks.
    modals_.clear();
    // The about window on the failed context shows only one message.
    orvx::utility::FrmAbout about(main.context(), &main);
    about.load();
    QCOMPARE(modals_.texts(), QStringList({"No User Mode driver version available For this file"}));
    QCOMPARE(modals_.seen()[0].icon, QMessageBox::Information);
  }

  // Starting the task fails with 9, yet load still succeeds, warns about the extra devices and
  // lists 32; Test stays usable.
  void devicesBeyondTheThirtySecondAreRefused() {
    orvx::app::LibraryTable table;
    table.getAdapterInfo = crowded::adapterInfo;
    table.init = crowded::init;
    table.startDeviceOpTask = crowded::startTask;
    table.getDeviceName = crowded::deviceName;
    table.getDeviceInfo = crowded::deviceInfo;
    table.stopDeviceOpTask = crowded::done;
    table.close = crowded::closed;
    orvx::app::LibraryLoader library(table);
    FrmMain main(library, "/tmp");
    // This class has no init(), so what earlier tests left in the answerer is cleared here.
    modals_.clear();
    QVERIFY(main.load());
    QCOMPARE(modals_.texts(),
             QStringList({"Start Operation Mode Fail!!Error Code: 9",
                          "Too many devices: 34 found, the first 32 are listed."}));
    auto* list = child<QListWidget>(&main, "lstDeviceList");
    QCOMPARE(list->count(), 32);
    QCOMPARE(list->item(31)->text(), "31  M31" + blanks(14) + "[31]" + blanks(15));
    QVERIFY(child<CandyButton>(&main, "cmdTest")->isEnabled());
  }
};

// StartWithoutSegmentGuiTest runs first and needs no root. Each object is destroyed before the
// next one is built, so only one answerer at a time watches for modal windows.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  int status = 0;
  {  // one at a time: each answers the modal windows of its own tests
    StartWithoutSegmentGuiTest withoutSegment;
    status |= QTest::qExec(&withoutSegment, argc, argv);
  }
  {
    MainWindowGuiTest onSegment;
    status |= QTest::qExec(&onSegment, argc, argv);
  }
  return status;
}

#include "main_window_gui_test.moc"
