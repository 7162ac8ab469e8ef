// ORVXEditor, the EEPROM programmer: its start, the hex dump of a simulated module's EEPROM, Save
// and Clear with their warning, Backup with its default file name, Program from file, and the
// failures the library reports; without a segment, a start where no adapter works, more modules
// than the tool keeps and a library that lacks a function.
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "editor_window.h"
#include "tool_fakes.h"
#include "tool_support.h"

using namespace orvx::testing;
using orvx::tools::EditorWindow;
using orvx::tools::ToolWindow;

namespace {

// The second slave of the segment, whose EEPROM the tests read and write; it is listed as "1
// QM-7112-32" because the first slave takes index 0.
constexpr const char* kModule = "QM-7112-32 alias=2";
// Save (cmdWriteEEP) and Clear (Command1) both show this warning before they touch the EEPROM, so
// one constant matches either question.
const QString kQuestion = "Save data will to change EEPROM data.";
// The two message boxes that a successful Program from file (cmdRecover) shows, in this order.
const QStringList kProgrammed = {
    "Programming EEPROM successfully",
    "Please reboot(power off/on) the module for the settings to work correctly"};

// Item texts of a combo box in list order, so that a whole list can be compared in one QCOMPARE.
QStringList items(QComboBox* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  return texts;
}

// Rows of the hex dump in Text2; empty parts are dropped so that a trailing newline does not count
// as a row.
QStringList shownDump(QWidget* window) {
  return child<QPlainTextEdit>(window, "Text2")->toPlainText().split('\n', Qt::SkipEmptyParts);
}

}  // namespace

// Slots run in declaration order against one segment and one window, and each test builds on what
// the one before left behind: the module selected and loaded, the backup file written, the EEPROM
// erased or restored.
class EditorGuiTest : public QObject {
  Q_OBJECT

 private:
  ToolSession session_;
  ModalAnswerer modals_;
  QTemporaryDir files_;
  QString eepromFile_;  // the module's EEPROM as the segment keeps it
  // The 2048-byte image the module starts with; every step that puts the module right is checked
  // against it.
  QByteArray original_;

  QWidget* window() { return &session_.window(); }
  // Reads the segment's EEPROM file, so the checks see what orvx-sim stored rather than what the
  // window shows.
  QByteArray eeprom() { return fileBytes(eepromFile_); }
  // EEPROM commands the wire started on the module (slave 2).
  QString eepromCommands() { return session_.sim("eeprom-count 2"); }
  QLineEdit* fileBox() { return child<QLineEdit>(window(), "tbxFileName"); }

 private slots:
  // Builds the image, writes it where the segment loads it, and starts the editor on two slaves,
  // of which only the second gets the image file. No message box may come up during start.
  void initTestCase() {
    ORVX_QREQUIRE_ROOT();
    QVERIFY(files_.isValid());
    original_ = moduleEeprom(kModule, 0x31);
    QCOMPARE(original_.size(), 2048);
    eepromFile_ = files_.filePath("module.bin");
    QVERIFY(writeFile(eepromFile_, original_));
    const std::string segment = "slave QN4-05 alias=1\nslave " + std::string(kModule) +
                                " eeprom=" + eepromFile_.toStdString() + " eeprom-save=1\n";
    QString error;
    QVERIFY2(session_.start(Tool::kEditor, segment, error), qPrintable(error));
    QCOMPARE_TEXTS(modals_.texts(), QStringList());
  }

  // Each test sees only its own modal windows and queues its own answers.
  void init() { modals_.clear(); }

  // Board 0 is selected at start, so Save, Backup, Program and the file box stay disabled until a
  // load and a file choice; only Load and the program frame are usable.
  void startUpListsTheModulesAndRunsTheSegment() {
    QCOMPARE(items(child<QComboBox>(window(), "cbxBoardNo")),
             QStringList({"0 QN4-05", "1 QM-7112-32"}));
    QCOMPARE(child<QComboBox>(window(), "cbxBoardNo")->currentIndex(), 0);
    auto* adapters = child<QComboBox>(window(), "cbxSelectAdapter");
    // The window lists the segment's primary adapter at index 0, locks the choice once that
    // adapter works, and takes its name as the window title.
    const QString adapter = "0-" + QString::fromStdString(session_.segment().primary());
    QCOMPARE(adapters->currentText(), adapter);
    QVERIFY(!adapters->isEnabled());
    QCOMPARE(window()->windowTitle(), adapter);
    QVERIFY(enabled(window(), "framProgram"));
    QVERIFY(enabled(window(), "cmdReadEEP"));
    for (const char* waiting : {"cmdWriteEEP", "cmdBackup", "cmdRecover", "tbxFileName"}) {
      QVERIFY2(!enabled(window(), waiting), waiting);
    }
    QCOMPARE(fileBox()->text(),
             "------------------------------Select BIN file----------------------------------");
    // Cyclic operation runs: both slaves are in OP.
    QTRY_COMPARE_WITH_TIMEOUT(session_.sim("slaves").count("al=0x0008"), 2, kConditionMs);
  }

  // 2048 bytes at 16 per row give 128 rows, and the last row starts at 0x07F0 = 2032. Loading
  // module 1 here is what keeps Save enabled for the later tests.
  void loadShowsTheModulesEepromRowByRow() {
    child<QComboBox>(window(), "cbxBoardNo")->setCurrentIndex(1);
    QVERIFY(!enabled(window(), "cmdWriteEEP"));  // nothing of this module loaded yet
    click(window(), "cmdReadEEP");
    const QStringList rows = shownDump(window());
    QCOMPARE(rows.size(), 128);
    QVERIFY(rows.last().startsWith("07F0  "));
    QCOMPARE(rows, expectedDump(original_));
    QVERIFY(enabled(window(), "cmdWriteEEP"));
    QCOMPARE_TEXTS(modals_.texts(), QStringList());
  }

  // With Cancel on both questions, no EEPROM command reaches the module, which the unchanged
  // eeprom-count shows.
  void cancellingTheWarningChangesNothing() {
    const QString commandsBefore = eepromCommands();
    modals_.then(press(QMessageBox::Cancel)).then(press(QMessageBox::Cancel));
    click(window(), "cmdWriteEEP");
    click(window(), "Command1");
    QCOMPARE_TEXTS(modals_.texts(), QStringList({kQuestion, kQuestion}));
    for (const SeenDialog& question : modals_.seen()) {
      QCOMPARE(question.title, "SAVE EEPROM");
      QCOMPARE(question.icon, QMessageBox::Warning);
      QCOMPARE(question.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }
    QCOMPARE(eepromCommands(), commandsBefore);
    QCOMPARE(eeprom(), original_);
  }

  // Browse makes the file box and Program usable. With the box then emptied, Backup picks a
  // default name in the program folder, 7428668, which is 0x00715A3C in decimal, and writes the
  // module's current image there. Later tests program from this file.
  void backupWithAnEmptiedFileBoxNamesTheFileByVendorId() {
    QStringList filters;
    modals_.then([&](QWidget* dialog) {
      filters = qobject_cast<QFileDialog*>(dialog)->nameFilters();
      chooseFile(files_.filePath("chosen.bin"))(dialog);
    });
    click(window(), "cmdBrowse");
    // The file dialog comes first, so it is seen()[0]; the completion message that follows is
    // seen()[1].
    QCOMPARE(modals_.seen()[0].objectName, "cdFileBox");
    QCOMPARE(filters, QStringList({"ini(*.bin)"}));
    QCOMPARE(fileBox()->text(), files_.filePath("chosen.bin"));
    QVERIFY(enabled(window(), "tbxFileName"));
    QVERIFY(enabled(window(), "cmdRecover"));
    fileBox()->clear();
    click(window(), "cmdBackup");
    const QString backup = session_.folder() + "/7428668.bin";  // vendor ID 0x00715A3C
    QCOMPARE(fileBox()->text(), backup);
    // The file dialog has no text, so only the completion message is listed.
    QCOMPARE_TEXTS(modals_.texts(), QStringList({"匯出BIN檔完成"}));
    QCOMPARE(modals_.seen()[1].title, "ORVXEditor");
    QCOMPARE(fileBytes(backup), original_);
    QVERIFY(enabled(window(), "cmdExit"));
  }

  // Clear fills all 2048 bytes with 0xFF; Save then writes back the image still held from the
  // earlier load, not the erased contents.
  void clearWritesFfAndSaveWritesWhatWasLoaded() {
    modals_.then(press(QMessageBox::Ok)).then(press(QMessageBox::Ok));
    click(window(), "Command1");
    QCOMPARE_TEXTS(modals_.texts(), QStringList({kQuestion}));
    QCOMPARE(eeprom(), QByteArray(2048, '\xFF'));
    click(window(), "cmdWriteEEP");
    QCOMPARE_TEXTS(modals_.texts(), QStringList({kQuestion, kQuestion}));
    QCOMPARE(eeprom(), original_);
  }

  // Clears again and reloads, so the window now holds an all-0xFF image; only Program from the
  // backup, in the next test, puts the module right.
  void anErasedEepromShowsFfInEveryRow() {
    modals_.then(press(QMessageBox::Ok));
    click(window(), "Command1");
    QCOMPARE_TEXTS(modals_.texts(), QStringList({kQuestion}));
    click(window(), "cmdReadEEP");
    const QStringList rows = shownDump(window());
    QCOMPARE(rows, expectedDump(QByteArray(2048, '\xFF')));
    QCOMPARE(rows.last(), "07F0  FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
  }

  // The box still names the backup written earlier; Program asks no question and shows only the
  // two success messages.
  void programmingFromTheBackupRestoresTheImage() {
    QCOMPARE(fileBox()->text(), session_.folder() + "/7428668.bin");
    click(window(), "cmdRecover");
    QCOMPARE_TEXTS(modals_.texts(), kProgrammed);
    QCOMPARE(eeprom(), original_);
  }

  // Each failure shows the operation's title, Error!, the library's code and the library's
  // message.
  void failuresTheLibraryReportsAreShown() {
    // A backup file that cannot be created, and an image file that is not there.
    const QString missing = files_.filePath("no such folder/image.bin");
    // A path inside a folder that does not exist: Backup cannot create the file and Program cannot
    // read it, and neither asks a question first.
    fileBox()->setText(missing);
    click(window(), "cmdBackup");
    click(window(), "cmdRecover");
    QCOMPARE_TEXTS(modals_.texts(),
                   QStringList({"Backup BIN File Error!68\nBIN file can not be created: " + missing,
                                "Programming EEPROM Error!69\nBIN file can not be read: " +
                                    missing + ", the EEPROM is not changed"}));
    QCOMPARE(eeprom(), original_);

    // Writes the EEPROM does not take: none of them, or one word partway.
    modals_.clear();
    // With every word stuck, Clear fails on word 0x0000 and changes nothing, so the module still
    // holds the original image for the next case.
    QVERIFY(session_.sim("eeprom-stuck 2 all").startsWith("ok"));
    modals_.then(press(QMessageBox::Ok));
    click(window(), "Command1");
    QVERIFY(session_.sim("eeprom-stuck 2 off").startsWith("ok"));
    // Only word 0x0010 is stuck: Clear writes the other words, then fails and names that word.
    QVERIFY(session_.sim("eeprom-stuck 2 0x10").startsWith("ok"));
    modals_.then(press(QMessageBox::Ok));
    click(window(), "Command1");
    QVERIFY(session_.sim("eeprom-stuck 2 off").startsWith("ok"));
    const QString partOfTheData = " not taken, the EEPROM may hold part of the new data";
    QCOMPARE_TEXTS(
        modals_.texts(),
        QStringList({kQuestion, "Write EEPROM Error!67\nEEPROM word 0x0000" + partOfTheData,
                     kQuestion, "Write EEPROM Error!67\nEEPROM word 0x0010" + partOfTheData}));
    // The error box carries the Save title, like the question before it.
    QCOMPARE(modals_.seen()[1].title, "SAVE EEPROM");
    QByteArray partly(2048, '\xFF');  // every word but the stuck one was written and read back
    // Word 0x0010 is bytes 32 and 33, which keep their original contents.
    partly.replace(32, 2, original_.mid(32, 2));
    QCOMPARE(eeprom(), partly);

    // An EEPROM that does not answer: the backup file keeps the good image.
    modals_.clear();
    const QString backup = session_.folder() + "/7428668.bin";
    fileBox()->setText(backup);
    // The module does not answer, so Backup fails and the good backup file stays as it was.
    QVERIFY(session_.sim("eeprom-nack 2 forever").startsWith("ok"));
    click(window(), "cmdBackup");
    QVERIFY(session_.sim("eeprom-nack 2 off").startsWith("ok"));
    QCOMPARE_TEXTS(modals_.texts(), QStringList({"Backup BIN File Error!66\nEEPROM access fail, "
                                                 "the module did not answer"}));
    QCOMPARE(fileBytes(backup), original_);

    // The backup puts the module right again.
    modals_.clear();
    // Programming from the untouched backup undoes the partial Clear.
    click(window(), "cmdRecover");
    QCOMPARE_TEXTS(modals_.texts(), kProgrammed);
    QCOMPARE(eeprom(), original_);
  }

  // Save follows whether the selected module has been loaded: leaving module 1 disables it, and
  // coming back enables it again without a new load.
  void saveWaitsForALoadOfTheSelectedModule() {
    auto* modules = child<QComboBox>(window(), "cbxBoardNo");
    modules->setCurrentIndex(0);
    QVERIFY(!enabled(window(), "cmdWriteEEP"));  // module 1's EEPROM must not go to module 0
    modules->setCurrentIndex(1);
    QVERIFY(enabled(window(), "cmdWriteEEP"));
  }

  // Runs last: it ends the program.
  void exitStopsTheSegmentAndEndsTheProgram() {
    // The spy has to exist before the click, because programEnded is emitted while the click is
    // handled.
    QSignalSpy ended(&session_.window(), &ToolWindow::programEnded);
    click(window(), "cmdExit");
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window()->isVisible());
    // With the cyclic task stopped, both slaves report al=0x0001 instead of the al=0x0008 seen
    // while it ran.
    QCOMPARE(session_.sim("slaves").count("al=0x0001"), 2);
  }
};

// Without a segment: the tool over fake libraries.
class EditorWithoutSegmentGuiTest : public QObject {
  Q_OBJECT

 private:
  ModalAnswerer modals_;

 private slots:
  // fake::reset gives each test a fresh fake library before the test sets its own counts.
  void init() {
    fake::reset();
    modals_.clear();
  }

  // Two adapters and none that works: both are listed, the program frame stays off, no module is
  // listed, the title stays the default and no message box appears. Exit still ends the program.
  void withoutAWorkingAdapterOnlyExitWorks() {
    fake::segment().adapters = 2;
    fake::segment().workingAdapter = -1;
    orvx::app::LibraryLoader library(fake::table());
    EditorWindow window(library, "/tmp");
    QVERIFY(window.load());
    QCOMPARE(items(child<QComboBox>(&window, "cbxSelectAdapter")),
             QStringList({"0-fake0", "1-fake1"}));
    QVERIFY(!enabled(&window, "framProgram"));
    QCOMPARE(child<QComboBox>(&window, "cbxBoardNo")->count(), 0);
    QCOMPARE(window.windowTitle(), "ORVX EPPROM Programmer");
    QCOMPARE_TEXTS(modals_.texts(), QStringList());
    QSignalSpy ended(&window, &ToolWindow::programEnded);
    click(&window, "cmdExit");
    QCOMPARE(ended.count(), 1);
  }

  // 34 fake modules: the tool warns once and lists indices 0 to 31, the last being "31 M31".
  void modulesBeyondTheThirtySecondAreRefused() {
    fake::segment().modules = 34;
    orvx::app::LibraryLoader library(fake::table());
    EditorWindow window(library, "/tmp");
    QVERIFY(window.load());
    QCOMPARE(modals_.texts(),
             QStringList({"Too many devices: 34 found, the first 32 are listed."}));
    auto* modules = child<QComboBox>(&window, "cbxBoardNo");
    QCOMPARE(modules->count(), 32);
    QCOMPARE(modules->itemText(31), "31 M31");
    QVERIFY(enabled(&window, "framProgram"));
  }

  // The fake table has no ORVX_WriteEEP. Load works and shows fake data, but Save, after its
  // warning, names the missing function with code -1.
  void aFunctionTheLibraryLacksIsNamed() {
    orvx::app::LibraryLoader library(fake::table());
    EditorWindow window(library, "/tmp");
    QVERIFY(window.load());
    click(&window, "cmdReadEEP");
    // Row 1 starts at 0x0010 and shows the fake bytes 0x10 to 0x1F.
    QCOMPARE(shownDump(&window)[1], "0010  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
    modals_.then(press(QMessageBox::Ok));
    click(&window, "cmdWriteEEP");
    QCOMPARE_TEXTS(modals_.texts(),
                   QStringList({kQuestion,
                                "Write EEPROM Error!-1\nlibOrvxlib.so has no function "
                                "ORVX_WriteEEP"}));
  }
};

// EditorWithoutSegmentGuiTest runs first and needs no root; EditorGuiTest builds its segment only
// in its own initTestCase.
int main(int argc, char** argv) {
  return runGuiTests<EditorWithoutSegmentGuiTest, EditorGuiTest>(argc, argv);
}

#include "editor_gui_test.moc"
