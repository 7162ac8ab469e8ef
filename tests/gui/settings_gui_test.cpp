// The settings window on simulated modules: objects listed from the description file with their
// values read from the module, single values changed, settings files exported, imported
// (differences in red, other devices' files refused) and saved back to the module, and the
// device-ID part.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include "candy_button.h"
#include "gui_support.h"

using namespace orvx::testing;
using orvx::utility::CandyButton;

namespace {

// Rows 0 to 4 of the device list; slaves 1 to 5 in the daemon's commands. The QM-7101 and the
// QN4-05 get description files of the test's own (a file of another kind, too many objects).
constexpr const char* kSegment =
    "slave QM-7105 alias=5\n"
    "slave QM-7119 alias=7\n"
    "slave QM-7112-32 alias=2\n"
    "slave QM-7101 alias=4\n"
    "slave QN4-05 alias=1\n";

// Returns an empty string for a cell that has no item, so comparing against an empty cell does not
// dereference null.
QString cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// Reads the text colour of the row's Value column, which turns red for an imported value that
// differs and black again after saving.
QColor cellColour(QTableWidget* grid, int row) {
  return grid->item(row, 4)->foreground().color();
}

void doubleClickCell(QTableWidget* grid, int row, int column) {
  const QPoint at = grid->visualItemRect(grid->item(row, column)).center();
  // The view takes a double click on the cell it saw pressed.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

QString readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// QVERIFY returns from this void function on failure, so nothing is written and QtTest records the
// failure for the calling slot.
void writeFile(const QString& path, const QString& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
}

}  // namespace

// QTEST_MAIN runs the private slots in the order they are declared, with init and cleanup around
// each one, so later slots find the module values and windows that earlier ones left.
class SettingsGuiTest : public QObject {
  Q_OBJECT

 private:
  // Started once in initTestCase and shared by every slot, so the simulated modules keep their
  // state between tests.
  UtilitySession session_;
  ModalAnswerer modals_;

  // Opens the settings window for the device in list row `row` through its cmdSetup button,
  // finding the window by the object name frmSetupSetting.
  QWidget* openSettings(int row) {
    return openFor(session_.main(), row, "cmdSetup", "frmSetupSetting");
  }

  QString sim(const QString& line) { return session_.sim(line); }
  QString file(const QString& name) { return session_.folder() + "/" + name; }

  // The file choice is queued with the answerer before the click, because the click opens the file
  // dialog and does not return until the dialog is answered.
  void exportTo(QWidget* window, const QString& path) {
    modals_.then(chooseFile(path));
    child<CandyButton>(window, "cmdExport")->click();
  }
  void importFrom(QWidget* window, const QString& path) {
    modals_.then(chooseFile(path));
    child<CandyButton>(window, "cmdImport")->click();
  }

 private slots:
  void initTestCase() {
    ORVX_QREQUIRE_ROOT();
    QString error;
    QVERIFY2(session_.start(kSegment, 0, error), qPrintable(error));
    // Rows 3 and 4 pick up these two files: the first declares TYPE=BACKUP, and the second
    // declares TOTAL=721 but describes only one object.
    writeFile(file("DEVDATA/1BBD000.ini"), "[INFO]\r\nTYPE=BACKUP\r\nTOTAL=1\r\n");
    writeFile(file("DEVDATA/40F10005000.ini"),
              "[INFO]\r\nTYPE=INIT\r\nTOTAL=721\r\n[SDO0]\r\nNAME=Version\r\nINDEX=100A\r\n");
  }

  void init() { modals_.clear(); }
  // Closes every settings window that is left open, so the next slot's openSettings finds only the
  // window it opened itself.
  void cleanup() {
    for (QWidget* window : session_.main().findChildren<QWidget*>("frmSetupSetting")) {
      window->close();
    }
  }

  void theObjectsAreListedWithTheValuesOfTheModule() {
    // Stores 2 as four little-endian bytes in slave 1's 0x8010:9, so grid row 1, which is 8010 sub
    // 9, shows "2".
    QVERIFY(sim("od-write 1 0x8010 9 02 00 00 00").startsWith("ok"));
    QWidget* window = openSettings(0);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), "Setting");
    QCOMPARE(child<QLineEdit>(window, "tbxDeviceID")->text(), "0x1BC1/0x0");
    QCOMPARE(child<QLineEdit>(window, "tbxAliasNum")->text(), "5");
    auto* grid = child<QTableWidget>(window, "msfgSDO");
    // The QM-7105 lists 8000, 8010, 8020 and 8030, each at sub 9; rows 0 to 3 follow that order.
    QCOMPARE(grid->rowCount(), 4);
    QStringList headings;
    for (int c = 0; c < grid->columnCount(); ++c) headings << grid->horizontalHeaderItem(c)->text();
    QCOMPARE(headings, QStringList({"Index", "Sub", "Name", "Flag", "Value", "Unit", "Comment"}));
    QStringList row1;
    for (int c = 0; c < grid->columnCount(); ++c) row1 << cell(grid, 1, c);
    QCOMPARE(row1, QStringList({"8010", "9", "Ch1 Output Range", "R/W", "2", "",
                                "0:0~5V 1:+/-5V 2:0~10V 3:+/-10V"}));
    QCOMPARE(cell(grid, 0, 4), "0");
    QCOMPARE(modals_.texts(), QStringList());

    // Auto update shows what changed on the module.
    QVERIFY(sim("od-write 1 0x8030 9 03 00 00 00").startsWith("ok"));
    child<QCheckBox>(window, "chkAutoUpdate")->setChecked(true);
    // Only Timer1 refreshes the values, so the 3 written to 0x8030 appears in row 3 only after
    // auto update is switched on.
    QTRY_COMPARE_WITH_TIMEOUT(cell(grid, 3, 4), "3", kConditionMs);
    child<QCheckBox>(window, "chkAutoUpdate")->setChecked(false);
    QVERIFY(!child<QTimer>(window, "Timer1")->isActive());
  }

  void exportedSettingsComeBackWithoutDifferencesAndEditedOnesAreSaved() {
    QWidget* window = openSettings(0);
    auto* grid = child<QTableWidget>(window, "msfgSDO");
    const QString path = file("qm7105.ini");
    exportTo(window, path);
    QCOMPARE(child<QGroupBox>(window, "farmFileInfo")->title(), "Import/Export Setting to " + path);
    const QString exported = readFile(path);
    // The export begins with an INFO section that gives the count, the device ID and TYPE=BACKUP,
    // followed by one SDO section per row in grid order.
    QVERIFY2(
        exported.startsWith("[INFO]\r\nTOTAL=4\r\nDEVICEID=0x1BC1/0x0\r\nTYPE=BACKUP\r\n"
                            "[SDO0]\r\nNAME=Ch0 Output Range\r\nINDEX=8000\r\nSUB=9\r\n"
                            "FLAG=3\r\nCOMMENT=0:0~5V 1:+/-5V 2:0~10V 3:+/-10V\r\nVALUE=0\r\n"),
        qPrintable(exported));

    // Importing the unchanged file raises no message, enables Save and leaves every row
    // uncoloured.
    importFrom(window, path);
    QCOMPARE(modals_.texts(), QStringList());
    QVERIFY(child<CandyButton>(window, "cmdSave")->isEnabled());
    for (int row = 0; row < 4; ++row) QVERIFY(cellColour(grid, row) != QColor(Qt::red));

    // The replacement includes the index, the flag and the comment, so only the 8020:9 entry's
    // VALUE goes from 0 to 1.
    writeFile(path,
              QString(exported).replace("INDEX=8020\r\nSUB=9\r\nFLAG=3\r\n"
                                        "COMMENT=0:0~5V 1:+/-5V 2:0~10V 3:+/-10V\r\nVALUE=0",
                                        "INDEX=8020\r\nSUB=9\r\nFLAG=3\r\n"
                                        "COMMENT=0:0~5V 1:+/-5V 2:0~10V 3:+/-10V\r\nVALUE=1"));
    importFrom(window, path);
    QCOMPARE(cell(grid, 2, 4), "1");
    QCOMPARE(cellColour(grid, 2), QColor(Qt::red));
    QVERIFY(cellColour(grid, 1) != QColor(Qt::red));
    child<CandyButton>(window, "cmdSave")->click();
    // After Save the row goes back to black and the module holds 1, read back as four
    // little-endian bytes.
    QCOMPARE(cellColour(grid, 2), QColor(Qt::black));
    QCOMPARE(sim("od-read 1 0x8020 9"), "ok 01 00 00 00");
    QCOMPARE(modals_.texts(), QStringList());
  }

  // The file is exported from the QM-7119, whose ID is 0x1BCF/0x0, and imported into the QM-7105's
  // window, which rejects it with the file's ID followed by a load failure.
  void aFileOfAnotherDeviceIsRefused() {
    QWidget* counter = openSettings(1);
    QCOMPARE(child<QLineEdit>(counter, "tbxDeviceID")->text(), "0x1BCF/0x0");
    exportTo(counter, file("qm7119.ini"));
    counter->close();
    QWidget* window = openSettings(0);
    importFrom(window, file("qm7119.ini"));
    QCOMPARE(modals_.texts(),
             QStringList({"ID CHECK ERROR.[0x1BCF/0x0]", "Load Setting File Fail"}));
  }

  // The QM-7119's three objects are one byte wide, so entering 3 stores the single byte 03.
  void aSingleValueIsWrittenWithTheObjectsSize() {
    QWidget* window = openSettings(1);  // counting modes: one byte each
    auto* grid = child<QTableWidget>(window, "msfgSDO");
    QCOMPARE(grid->rowCount(), 3);
    modals_.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), "Set Value Dialog");
      QCOMPARE(child<QLineEdit>(dialog, "tbxSdoIndex")->text(), "8010");
      child<QLineEdit>(dialog, "tbxDecVal")->setText("3");
      child<QAbstractButton>(dialog, "OKButton")->click();
    });
    doubleClickCell(grid, 1, 4);
    // Counts the dialogs the answerer has handled, which confirms that a double click on the Value
    // cell opens exactly one.
    QCOMPARE(modals_.seen().size(), size_t{1});
    QCOMPARE(sim("od-read 2 0x8010 9"), "ok 03");
    // A cancelled dialog writes nothing, so 0x8000:9 keeps 00 even though 5 was typed.
    modals_.then([](QWidget* dialog) {
      child<QLineEdit>(dialog, "tbxDecVal")->setText("5");
      child<QAbstractButton>(dialog, "CancelButton")->click();
    });
    doubleClickCell(grid, 0, 4);
    QCOMPARE(modals_.seen().size(), size_t{2});
    QCOMPARE(sim("od-read 2 0x8000 9"), "ok 00");
  }

  void withoutADescriptionFileOnlyTheDeviceIdCanBeChanged() {
    QWidget* window = openSettings(2);
    QVERIFY(window->isVisible());
    QVERIFY(!child<QWidget>(window, "msfgSDO")->isVisible());
    QVERIFY(!child<QWidget>(window, "framFileSetting")->isVisible());
    QVERIFY(child<QWidget>(window, "farmFileInfo")->isVisible());
    QCOMPARE(modals_.texts(), QStringList());
  }

  // Row 3 shows the type error and no grid is checked; row 4 still opens, with the overflow
  // message naming the declared 721.
  void descriptionFilesOfAnotherKindOrTooLongAreReported() {
    openSettings(3);
    QCOMPARE(modals_.texts(), QStringList({"FILE TYPE ERROR[BACKUP]"}));
    modals_.clear();
    QWidget* window = openSettings(4);
    QCOMPARE(modals_.texts(), QStringList({"FILE SDO NUMBER OVERFLOW.[721]"}));
    auto* grid = child<QTableWidget>(window, "msfgSDO");
    // Only 720 of the declared 721 rows are made, and the last row's name column shows "0".
    QCOMPARE(grid->rowCount(), 720);  // the first objects, and no further
    QCOMPARE(cell(grid, 0, 2), "Version");
    QCOMPARE(cell(grid, 719, 2), "0");
  }

  void deviceIdsOutOfRangeAreIgnored() {
    QWidget* window = openSettings(2);
    auto* alias = child<QLineEdit>(window, "tbxAliasNum");
    alias->clear();
    QTest::keyClicks(alias, "6a5536");
    // The field drops the letter, so the typed text becomes 65536, one more than the largest
    // 16-bit value.
    QCOMPARE(alias->text(), "65536");  // only digits and the point are taken
    const QString eepromCommands = sim("eeprom-count 3");
    child<CandyButton>(window, "cmdModifyID")->click();
    QCOMPARE(modals_.texts(), QStringList());
    // The unchanged EEPROM command count shows that the out-of-range ID never reached slave 3, and
    // no message was shown.
    QCOMPARE(sim("eeprom-count 3"), eepromCommands);
  }

  // Runs last: it power-cycles a module of the running segment.
  void aNewDeviceIdIsTheModulesAfterAPowerCycle() {
    // This is the QM-7112-32, whose alias 2 is read back at EEPROM address 0x12 as the
    // little-endian word "02 00".
    QWidget* window = openSettings(2);  // slave 3, alias 2
    auto* alias = child<QLineEdit>(window, "tbxAliasNum");

    // A checksum word that does not take: the old ID stays.
    QVERIFY(sim("eeprom-stuck 3 7").startsWith("ok"));
    alias->setText("300");
    child<CandyButton>(window, "cmdModifyID")->click();
    QVERIFY(sim("eeprom-stuck 3 off").startsWith("ok"));
    QCOMPARE(modals_.texts(), QStringList({"Set Device ID fail.Error Code: 12"}));
    QCOMPARE(sim("power-cycle 3"), "ok slave 3 powered on");
    // The power cycle shows that the failed write left the alias at 2.
    QCOMPARE(sim("read 3 0x12 2"), "ok 02 00");

    modals_.clear();
    // The part before the point is taken, so 12 is written and read back after the power cycle as
    // "0c 00".
    alias->setText("12.7");  // the digits before the point
    child<CandyButton>(window, "cmdModifyID")->click();
    QCOMPARE(modals_.texts(),
             QStringList({"Power cycle required and restart program to refresh Device ID"}));
    QCOMPARE(sim("read 3 0x12 2"), "ok 02 00");  // the module keeps its ID until powered off
    QCOMPARE(sim("power-cycle 3"), "ok slave 3 powered on");
    QCOMPARE(sim("read 3 0x12 2"), "ok 0c 00");
  }
};

// Builds the QApplication the widgets need and runs this class's test slots.
QTEST_MAIN(SettingsGuiTest)
#include "settings_gui_test.moc"
