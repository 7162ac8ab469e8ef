// The test panel on simulated modules: digital outputs reach the module and its inputs light
// the panel, analog inputs are polled and scaled by the range list, analog outputs reach the
// module with their range written once, raw process data, the report file, the error box.
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "candy_button.h"
#include "gui_support.h"
#include "sdo_capture.h"

using namespace orvx::testing;
using orvx::utility::CandyButton;

namespace {

// Devices 0, 1 and 2; in the daemon's commands slaves 1, 2 and 3.
constexpr const char* kSegment =
    "slave QM-7112-32 alias=2\n"
    "slave QM-7101 alias=4\n"
    "slave QM-7105 alias=5\n";

// The exact text of the warning the panel shows on opening a module with analog inputs; it is
// compared whole in the analog input test.
constexpr const char* kHint =
    "The non-wired channel will get floating value. User can wire these unused channels to GND "
    "for getting stable state if need.";

// Tries a line edit, then a label, then a button with that name; a missing widget yields a marker
// text instead of an empty string, so a failed compare names it.
QString text(QWidget* panel, const QString& name) {
  if (auto* box = child<QLineEdit>(panel, name)) return box->text();
  if (auto* label = child<QLabel>(panel, name)) return label->text();
  if (auto* button = child<QAbstractButton>(panel, name)) return button->text();
  return "<no " + name + ">";
}

// Page titles keep their & mnemonic markers, just as tabText returns them.
QStringList enabledPages(QTabWidget* tabs) {
  QStringList pages;
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->isTabEnabled(i)) pages << tabs->tabText(i);
  }
  return pages;
}

// QTest presses at the widget's centre when no position is given.
void doubleClick(QWidget* widget) {
  QTest::mouseDClick(widget, Qt::LeftButton);
}

}  // namespace

class TestPanelGuiTest : public QObject {
  Q_OBJECT

 private:
  // One segment is started for all slots, so a slot depends on what the slot before it left, for
  // example the module unplugged and plugged back in.
  UtilitySession session_;
  ModalAnswerer modals_;

  // Opens the panel of the device in row `row` of the main window's list.
  QWidget* openPanel(int row) { return openFor(session_.main(), row, "cmdTest", "frmTEST"); }

  // Sends a command line to the simulation daemon and returns its reply text.
  QString sim(const QString& line) { return session_.sim(line); }

 private slots:
  void initTestCase() {
    ORVX_QREQUIRE_ROOT();
    QString error;
    QVERIFY2(session_.start(kSegment, 0, error), qPrintable(error));
  }

  void init() { modals_.clear(); }

  void digitalOutputsReachTheModuleAndItsInputsLightThePanel() {
    QWidget* panel = openPanel(0);
    QVERIFY(panel);
    // The digital QM-7112-32 has no analog inputs, so no hint box appears on opening.
    QCOMPARE(modals_.texts(), QStringList());  // no analog inputs, no hint
    QCOMPARE(panel->windowTitle(),
             child<QListWidget>(&session_.main(), "lstDeviceList")->item(0)->text());
    auto* tabs = child<QTabWidget>(panel, "tabTest");
    QCOMPARE(enabledPages(tabs), QStringList({"Digital &Input", "&Digital Output", "MISC."}));
    QCOMPARE(tabs->currentIndex(), 3);
    QCOMPARE(child<QComboBox>(panel, "cbxDIPort")->count(), 2);

    // Outputs 0 and 2 on port 0 give 0x05; output 15 is bit 7 of port 1, giving 0x80; the module
    // then reports the 16 outputs as 0x8005.
    child<QPushButton>(panel, "vDO(0)")->click();
    child<QPushButton>(panel, "vDO(2)")->click();
    QCOMPARE(text(panel, "tbxDOVal"), "05");
    child<QComboBox>(panel, "cbxDOPort")->setCurrentIndex(1);
    child<QPushButton>(panel, "vDO(15)")->click();
    QCOMPARE(text(panel, "vDO(15)"), "ON");
    QCOMPARE(text(panel, "tbxDOVal"), "80");
    QTRY_COMPARE_WITH_TIMEOUT(sim("get-do 1"), "ok do=0x8005 count=16", kConditionMs);

    // Input 9 is bit 1 of port 1, so port 1 reads 02 once Timer1 runs, and it runs only while page
    // 2 is shown.
    QVERIFY(sim("set-di 1 9 1").startsWith("ok"));
    auto* timer1 = child<QTimer>(panel, "Timer1");
    QVERIFY(!timer1->isActive());
    tabs->setCurrentIndex(2);
    QVERIFY(timer1->isActive());
    child<QComboBox>(panel, "cbxDIPort")->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(text(panel, "tbxDIVal"), "02", kConditionMs);
    QVERIFY(child<QLabel>(panel, "shpDI(9)")->property("lit").toBool());
    QVERIFY(!child<QLabel>(panel, "shpDI(8)")->property("lit").toBool());
    QCOMPARE(text(panel, "tbxAPI"), "Run Zolq_ReadDI/Zolq_ReadDI32 function");

    // A module that drops out: the poll stops behind an error box.
    modals_.then(press(QMessageBox::Cancel));
    QVERIFY(sim("unplug 1").startsWith("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!modals_.seen().empty(), kConditionMs);
    QCOMPARE(modals_.seen()[0].title, "Error Detail");
    QCOMPARE(modals_.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(modals_.seen()[0].buttons, QMessageBox::Retry | QMessageBox::Cancel);
    QVERIFY2(modals_.seen()[0].text.startsWith("Run digital input function exception\nCode:\n"
                                               "    [DEC]"),
             qPrintable(modals_.seen()[0].text));
    QVERIFY(
        modals_.seen()[0].text.endsWith("\nDescription:\n    Read digital input port exception"));
    QVERIFY(!timer1->isActive());
    // Plugs the module back in, because the following slot uses the same module.
    QVERIFY(sim("plug 1").startsWith("ok"));
    child<CandyButton>(panel, "cmdExit")->click();
    QTRY_VERIFY(!openWindow(session_.main(), "frmTEST"));
  }

  void rawProcessDataIsAddressedInItemsOfTheChosenLength() {
    QWidget* panel = openPanel(0);
    // The module is back after being unplugged once the supervision has taken it to OP again.
    QTRY_COMPARE_WITH_TIMEOUT(sim("get-do 1").left(5), "ok do", kConditionMs);
    child<QTabWidget>(panel, "tabTest")->setCurrentIndex(5);
    // With two bytes of input data, the first length accepts addresses 0 to 1 and the second only
    // 0, so both out-of-range reads are refused with those limits.
    child<QLineEdit>(panel, "tbxTxPDOAddr")->setText("2");
    child<QPushButton>(panel, "cmdGetTxPDO")->click();
    child<QComboBox>(panel, "cbxTxPDOLen")->setCurrentIndex(1);
    child<QLineEdit>(panel, "tbxTxPDOAddr")->setText("1");
    child<QPushButton>(panel, "cmdGetTxPDO")->click();
    QCOMPARE(modals_.texts(), QStringList({"Invalid Address [0-1]", "Invalid Address [0-0]"}));

    child<QLineEdit>(panel, "tbxRxPDOAddr")->setText("1");
    child<QLineEdit>(panel, "tbxRxPDOData")->setText("A5");
    // The click is repeated on each retry, so a write that did not reach the module is sent again
    // until its outputs show A5.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          child<QPushButton>(panel, "cmdSetRxPDO")->click();
          return sim("get-do 1").startsWith("ok do=0xA5");
        }(),
        kConditionMs);
    QVERIFY(sim("set-di 1 0 1").startsWith("ok"));
    child<QLineEdit>(panel, "tbxTxPDOAddr")->setText("0");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          child<QPushButton>(panel, "cmdGetTxPDO")->click();
          // Inputs 0 and 9 set in the 16-bit item at address 0 give the word 0x0201.
          return text(panel, "tbxTxPDOData") == "201";  // channels 0 and 9
        }(),
        kConditionMs);
    panel->close();
  }

  void analogInputsArePolledAndScaledByTheRangeList() {
    QWidget* panel = openPanel(1);
    QVERIFY(panel);
    // The QM-7101 has analog inputs, so exactly one warning hint is shown on opening.
    QCOMPARE(modals_.seen().size(), size_t{1});
    QCOMPARE(modals_.seen()[0].title, "Hint");
    QCOMPARE(modals_.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(modals_.seen()[0].text, kHint);
    QCOMPARE(child<QTabWidget>(panel, "tabTest")->currentIndex(), 0);
    auto* ranges = child<QComboBox>(panel, "cbxAIRange");
    QCOMPARE(ranges->count(), 6);
    QCOMPARE(ranges->currentText(), "00:Bipolar \u00B110V");
    QCOMPARE(text(panel, "lblAIResolution"), "16");
    // Sixteen data fields and two label rows are visible, and the channel combo is hidden.
    QVERIFY(child<QWidget>(panel, "txtAIData(15)")->isVisibleTo(panel));
    QVERIFY(!child<QWidget>(panel, "txtAIData(16)")->isVisibleTo(panel));
    QVERIFY(child<QWidget>(panel, "lblAIData(1)")->isVisibleTo(panel));
    QVERIFY(!child<QWidget>(panel, "lblAIData(2)")->isVisibleTo(panel));
    QVERIFY(!child<QWidget>(panel, "cbxAIChannel")->isVisibleTo(panel));

    // At ±10 V the raw value 16384 scales to 16384 × 10 / 32767 = 5.00015, and -32767 scales to
    // -10.
    QVERIFY(sim("set-ai 2 0 16384").startsWith("ok"));
    QVERIFY(sim("set-ai 2 1 -32767").startsWith("ok"));
    child<CandyButton>(panel, "cmdAIActive")->click();
    // While polling runs, the range list and the report button are disabled.
    QCOMPARE(text(panel, "cmdAIActive"), "&STOP");
    QVERIFY(!ranges->isEnabled());
    QVERIFY(!child<QWidget>(panel, "cmdSAVELog")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(text(panel, "txtAIData(0)"), "5.00015", kConditionMs);
    QCOMPARE(text(panel, "txtAIData(1)"), "-10");
    child<CandyButton>(panel, "cmdAIActive")->click();
    QVERIFY(!child<QTimer>(panel, "Timer2")->isActive());
    QVERIFY(ranges->isEnabled());

    // In this module's list "02:Bipolar ± 2.5V" scales with 5.
    ranges->setCurrentIndex(2);
    child<CandyButton>(panel, "cmdAISEQ")->click();
    // 16384 × 5 / 32767 = 2.50008.
    QCOMPARE(text(panel, "txtAIData(0)"), "2.50008");
    QCOMPARE(text(panel, "tbxAPI"), "Run Zolq_ConfigAI and Zolq_PollingAI function");

    // The double click switches channel 1 off, so it shows OFF and is skipped by later reads.
    doubleClick(child<QWidget>(panel, "txtAIData(1)"));
    QCOMPARE(text(panel, "txtAIData(1)"), "OFF");
    // Clicking the format label switches to hexadecimal, so 16384 shows as 4000 and the poll call
    // changes to PollingAIH.
    QTest::mouseClick(child<QWidget>(panel, "lblAIDataFormat"), Qt::LeftButton);
    QCOMPARE(text(panel, "lblAIData(0)"), "Hexadecimal");
    child<CandyButton>(panel, "cmdAISEQ")->click();
    QCOMPARE(text(panel, "txtAIData(0)"), "4000");
    QCOMPARE(text(panel, "txtAIData(1)"), "OFF");  // switched off: not read
    QCOMPARE(text(panel, "tbxAPI"), "Run Zolq_ConfigAI and Zolq_PollingAIH function");

    child<QScrollBar>(panel, "VScroll3")->setValue(4);
    // A rate of 4 Hz gives a Timer2 interval of 1000 / 4 = 250 ms.
    QCOMPARE(text(panel, "tbxRate"), "4");
    QCOMPARE(child<QTimer>(panel, "Timer2")->interval(), 250);

    const QString report = session_.folder() + "/Report.csv";
    // The times taken before and after the save bracket the click, so the report time in the file
    // matches one of them even across a change of second.
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    child<CandyButton>(panel, "cmdSAVELog")->click();
    const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    QCOMPARE(modals_.texts().last(), "File save to Path" + report);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    QStringList channels, values;
    for (int c = 0; c < 16; ++c) {
      channels << QString::number(c);
      values << text(panel, QString("txtAIData(%1)").arg(c));
    }
    // Splitting on CRLF gives 9 parts: eight ended lines, the seventh of them blank, and an empty
    // piece after the last one.
    QCOMPARE(lines.size(), 9);  // eight lines, each ended
    QCOMPARE(lines.mid(0, 7), QStringList({"Device," + panel->windowTitle(), "Trigger Mode ,SW",
                                           "Sampling Rate(Hz) ,4", "Range,02:Bipolar \u00B1 2.5V",
                                           "Input Channel," + channels.join(","),
                                           "Hexadecimal," + values.join(","), ""}));
    QVERIFY(lines[7] == "Report Time," + before || lines[7] == "Report Time," + after);
    QCOMPARE(lines[8], "");

    // A page change selects the first range again.
    child<QTabWidget>(panel, "tabTest")->setCurrentIndex(5);
    QCOMPARE(ranges->currentIndex(), 0);
    panel->close();
  }

  // This is the QM-7105, slave 3, which has four voltage output channels.
  void analogOutputsReachTheModuleWithTheirRangeWrittenOnce() {
    QWidget* panel = openPanel(2);
    QVERIFY(panel);
    QCOMPARE(modals_.texts(), QStringList());
    QCOMPARE(child<QTabWidget>(panel, "tabTest")->currentIndex(), 1);
    QVERIFY(child<QWidget>(panel, "Fam_AO")->isVisibleTo(panel));
    QVERIFY(!child<QWidget>(panel, "Fam_AOCurrent")->isVisibleTo(panel));
    QCOMPARE(child<QComboBox>(panel, "cbxAOVoltageChannel")->count(), 4);

    // The daemon's end is on the host's side: the capture's socket is opened there.
    session_.segment().leaveNamespace();
    // Counts SDO downloads to 0x8000:09 on the daemon's interface; the capture is opened on the
    // host's side before the test re-enters the segment's namespace.
    SdoDownloadCapture capture(session_.segment().simPrimary(), 0x8000, 0x09);
    QVERIFY(session_.segment().enterNamespace());
    QVERIFY(capture.running());
    // Before a range is chosen there is no full scale to divide by.
    child<CandyButton>(panel, "cmdVoltageOut")->click();
    QCOMPARE(modals_.texts(), QStringList({"Please Select the Output Range"}));

    // The scroll value is tenths of a volt: 25 shows 2.5, which is half scale and gives code
    // 0x4000, and 50 is full scale, which gives 0x7FFF.
    child<QComboBox>(panel, "cbxAOVoltageRange")->setCurrentIndex(1);  // ±5 V: the middle is 0
    QCOMPARE(text(panel, "tbxAOVoltage"), "0");
    QTRY_COMPARE_WITH_TIMEOUT(sim("get-ao 3 0"), "ok code=0x0000 range=0x00000001", kConditionMs);
    auto* scroll = child<QScrollBar>(panel, "VScrollV");
    scroll->setValue(25);
    QCOMPARE(text(panel, "tbxAOVoltage"), "2.5");
    QTRY_COMPARE_WITH_TIMEOUT(sim("get-ao 3 0"), "ok code=0x4000 range=0x00000001", kConditionMs);
    scroll->setValue(50);
    QTRY_COMPARE_WITH_TIMEOUT(sim("get-ao 3 0"), "ok code=0x7FFF range=0x00000001", kConditionMs);
    QCOMPARE(text(panel, "tbxAPI"), "Run Zolq_ConfigAO and Zolq_WriteAOVoltage function");
    // Three output changes caused one range download, so the range was written only when it was
    // chosen.
    QCOMPARE(capture.downloads(), 1);
    panel->close();
  }
};

// Builds the QApplication and runs this class's slots in declaration order.
QTEST_MAIN(TestPanelGuiTest)
#include "test_panel_gui_test.moc"
