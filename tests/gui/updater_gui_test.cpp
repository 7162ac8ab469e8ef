// ORVXFWUpdater, the firmware updater: its start with the module's versions, the EEPROM buttons
// with the library initialised for each operation (and a write the EEPROM does not take), the
// firmware path rule, the warning, and downloads that the module refuses, that never reach BOOT and
// that end with the new version; without a segment, its first caption and a module that reports no
// firmware version.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>

#include "tool_fakes.h"
#include "tool_support.h"
#include "updater_window.h"

using namespace orvx::testing;
using orvx::tools::ToolWindow;
using orvx::tools::UpdaterWindow;

namespace {

// Used both to build the segment and, through moduleEeprom, to build the EEPROM contents the dumps
// and backup are compared with.
constexpr const char* kModule = "QM-7112-32 alias=2";
// The warning cmdUpdate shows first; each download test expects it as the first text seen.
const QString kQuestion = "Update the firmware will to change Device Firmware Version.";

QString text(QWidget* window, const char* box) {
  return child<QLineEdit>(window, box)->text();
}

// An object's text as the segment's module holds it ("od-read" answers "ok 56 31 2E ...").
QString objectText(ToolSession& session, const char* index) {
  const QString reply = session.sim(QString("od-read 1 %1 0").arg(index));
  QByteArray bytes;
  for (const QString& hex : reply.split(' ', Qt::SkipEmptyParts).mid(1)) {
    bytes.append(static_cast<char>(hex.toUInt(nullptr, 16)));
  }
  return QString::fromLatin1(bytes).remove(' ');
}

// A file whose path has exactly `length` characters, in a folder of its own below `base`.
QString pathOfLength(const QString& base, int length) {
  // The 100-character folder name makes the target lengths reachable below any short temporary
  // directory.
  const QString folder = base + "/" + QString(100, 'd');
  QDir().mkpath(folder);
  // Total length minus the folder, one slash and the four characters of ".efw"; with a
  // 130-character folder and length 255 the name takes 120 characters, so base must leave the name
  // a positive length.
  const int name = length - static_cast<int>(folder.size()) - 1 - 4;
  const QString path = folder + "/" + QString(name, 'f') + ".efw";
  // Content is written so the chosen path names an existing file.
  writeFile(path, "VERSION=X");
  return path;
}

}  // namespace

// All slots share one session, and Qt Test runs them in declaration order, so the board, the
// chosen firmware file and the window caption carry from one slot into the next.
class UpdaterGuiTest : public QObject {
  Q_OBJECT

 private:
  ToolSession session_;
  ModalAnswerer modals_;
  QTemporaryDir files_;
  QString firmware_;
  // Kept to prove a backup never writes over the firmware file.
  QByteArray firmwareBytes_;

  QWidget* window() { return &session_.window(); }
  // Counting "al=0x0001" in this reply tells how many slaves are in INIT, that is, whether the
  // library was closed again.
  QString slaveStates() { return session_.sim("slaves"); }

  void chooseFirmware(const QString& path) {
    modals_.then(chooseFile(path));
    click(window(), "cmdBrowse");
  }

  // Starts a download that fails with `status` and checks what stays usable.
  void failingDownload(const QString& kept, int status) {
    // Ok answers the warning; the texts then hold the warning and the failure box.
    modals_.then(press(QMessageBox::Ok));
    click(window(), "cmdUpdate");
    QCOMPARE(modals_.texts(),
             QStringList({kQuestion, "Firmware Update fail!" + QString::number(status)}));
    QVERIFY(enabled(window(), "cmdUpdate"));
    QVERIFY(enabled(window(), "cmdExit"));
    // After a failed download, Update and Exit are usable again while the program frame and the
    // board combo stay disabled.
    QVERIFY(!enabled(window(), "framProgram"));
    QVERIFY(!enabled(window(), "cbxBoardNo"));
    QCOMPARE(window()->windowTitle(), kept);
    QVERIFY(window()->isVisible());
  }

 private slots:
  void initTestCase() {
    // Setting up the veth pair and its network namespace needs root.
    ORVX_QREQUIRE_ROOT();
    QVERIFY(files_.isValid());
    // A 14-byte "VERSION=V9.99\n" line plus 3000 filler bytes make 3014, the size the accepted
    // download must report.
    firmwareBytes_ = "VERSION=V9.99\n" + QByteArray(3000, '\x5A');
    firmware_ = files_.filePath("QM7112_V9.99.efw");
    QVERIFY(writeFile(firmware_, firmwareBytes_));
    QString error;
    // Two slaves, so a closed library shows two "al=0x0001" entries.
    const std::string segment = "slave " + std::string(kModule) + "\nslave QM-7108 alias=3\n";
    QVERIFY2(session_.start(orvx::testing::Tool::kUpdater, segment, error), qPrintable(error));
    // Starting the window must not raise any modal box.
    QCOMPARE_TEXTS(modals_.texts(), QStringList());
  }

  // Each slot's checks see only the boxes its own clicks raised.
  void init() { modals_.clear(); }

  void startUpShowsTheVersionsAndClosesTheLibrary() {
    // The caption is the combo's index 0 joined by "-" to the segment's primary adapter name.
    QCOMPARE(window()->windowTitle(), "0-" + QString::fromStdString(session_.segment().primary()));
    QCOMPARE(child<QComboBox>(window(), "cbxBoardNo")->currentIndex(), 0);
    QCOMPARE(text(window(), "tbxHWVer"), objectText(session_, "0x1009"));
    QCOMPARE(text(window(), "tbxFWVer"), objectText(session_, "0x100A"));
    QVERIFY(!text(window(), "tbxFWVer").isEmpty());
    QCOMPARE(slaveStates().count("al=0x0001"), 2);  // closed: the segment sent back to INIT
    QVERIFY(enabled(window(), "framProgram"));
    // Update and Backup wait for an accepted firmware path, as the path test shows when both
    // enable.
    for (const char* waiting : {"cmdUpdate", "cmdBackup", "cmdWriteEEP"}) {
      QVERIFY2(!enabled(window(), waiting), waiting);
    }
    QCOMPARE(text(window(), "tbxFileName"),
             "------------------------------Select efw file----------------------------------");
  }

  void eepromButtonsInitialiseForTheirOperation() {
    click(window(), "cmdReadEEP");
    const QStringList rows =
        child<QPlainTextEdit>(window(), "Text2")->toPlainText().split('\n', Qt::SkipEmptyParts);
    // 2048 EEPROM bytes shown as 128 rows, 16 bytes each.
    QCOMPARE(rows.size(), 128);
    // The configuration area, identity and first categories, as the segment built them.
    QCOMPARE(rows.mid(0, 8), expectedDump(moduleEeprom(kModule, 0)).mid(0, 8));
    // The read initialises the library only for itself and leaves both slaves back in INIT.
    QCOMPARE(slaveStates().count("al=0x0001"), 2);

    // A backup never goes over the firmware file in the box: it takes the default name.
    chooseFirmware(firmware_);
    click(window(), "cmdBackup");
    // The backup goes to the program folder under its default name, not over the firmware path in
    // the box.
    const QString backup = session_.folder() + "/7428668.bin";
    QCOMPARE_TEXTS(modals_.texts(), QStringList({"匯出BIN檔完成\n" + backup}));
    // Only the first 16 bytes and the size are checked against the image the segment built.
    QCOMPARE(fileBytes(backup).left(16), moduleEeprom(kModule, 0).left(16));
    QCOMPARE(fileBytes(backup).size(), 2048);
    QCOMPARE(fileBytes(firmware_), firmwareBytes_);
    QCOMPARE(text(window(), "tbxFileName"), firmware_);
  }

  void aWriteTheEepromDoesNotTakeIsReported() {
    // Slave 1's EEPROM stops taking writes just for this click and is released right after, so the
    // later read sees the usual contents.
    QVERIFY(session_.sim("eeprom-stuck 1 all").startsWith("ok"));
    // Ok answers the save question; the error box follows it.
    modals_.then(press(QMessageBox::Ok));
    click(window(), "Command1");
    QVERIFY(session_.sim("eeprom-stuck 1 off").startsWith("ok"));
    QCOMPARE_TEXTS(modals_.texts(),
                   QStringList({"Save data will to change EEPROM data.",
                                "Write EEPROM Error!67\nEEPROM word 0x0000 not taken, the EEPROM "
                                "may hold part of the new data"}));
    // seen()[1] is the error box, the second modal of the click.
    QCOMPARE(modals_.seen()[1].title, "SAVE EEPROM");
    QCOMPARE(slaveStates().count("al=0x0001"), 2);  // closed again
    click(window(), "cmdReadEEP");
    const QStringList rows =
        child<QPlainTextEdit>(window(), "Text2")->toPlainText().split('\n', Qt::SkipEmptyParts);
    // The rows read back still match the segment's image.
    QCOMPARE(rows.mid(0, 8), expectedDump(moduleEeprom(kModule, 0)).mid(0, 8));
  }

  void firmwarePathsOf256CharactersAreRefused() {
    // The two lengths straddle the limit: 255 characters are accepted, 256 refused.
    const QString longest = pathOfLength(files_.path(), 255);
    const QString tooLong = pathOfLength(files_.path(), 256);
    QCOMPARE(longest.size(), 255);
    QCOMPARE(tooLong.size(), 256);
    QStringList filters;
    QString folder;
    // A custom answer records the dialog's filter and starting folder before choosing the too-long
    // path.
    modals_.then([&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      filters = dialog->nameFilters();
      folder = dialog->directory().path();
      chooseFile(tooLong)(window);
    });
    click(window(), "cmdBrowse");
    QCOMPARE(filters, QStringList({"ini(*.efw)"}));
    QCOMPARE(folder, session_.folder());  // the program's folder
    QCOMPARE_TEXTS(modals_.texts(), QStringList({"File path too long, it over the 256"}));
    // A refused path still shows in the box but enables neither Update nor Backup.
    QCOMPARE(text(window(), "tbxFileName"), tooLong);
    QVERIFY(!enabled(window(), "cmdUpdate"));
    QVERIFY(!enabled(window(), "cmdBackup"));

    // The texts seen with the refused path are dropped so that an accepted path is shown to raise
    // no box.
    modals_.clear();
    chooseFirmware(longest);
    QCOMPARE_TEXTS(modals_.texts(), QStringList());
    QCOMPARE(text(window(), "tbxFileName"), longest);
    QVERIFY(enabled(window(), "cmdUpdate"));
    QVERIFY(enabled(window(), "cmdBackup"));

    // Cancelling the file dialog empties the box and disables Update again.
    modals_.then(press(QMessageBox::Cancel));  // the dialog itself, cancelled
    click(window(), "cmdBrowse");
    QCOMPARE(text(window(), "tbxFileName"), "");
    QVERIFY(!enabled(window(), "cmdUpdate"));
    // The later slots download this file, so it has to be chosen again here.
    chooseFirmware(firmware_);
    QVERIFY(enabled(window(), "cmdUpdate"));
  }

  void cancellingTheWarningChangesNothing() {
    // The caption from before the click must come back unchanged.
    const QString caption = window()->windowTitle();
    modals_.then(press(QMessageBox::Cancel));
    click(window(), "cmdUpdate");
    QCOMPARE_TEXTS(modals_.texts(), QStringList({kQuestion}));
    QCOMPARE(modals_.seen()[0].title, "WARNING");
    QCOMPARE(modals_.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(modals_.seen()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    for (const char* still : {"cmdUpdate", "cmdExit", "framProgram", "cbxBoardNo"}) {
      QVERIFY2(enabled(window(), still), still);
    }
    QCOMPARE(window()->windowTitle(), caption);
    // Declining the warning sends nothing to slave 1.
    QVERIFY(session_.sim("foe-file 1").contains("has received no file"));
  }

  void aModuleThatNeverReachesBootShows64() {
    const QString caption = window()->windowTitle();
    // Slave 1 refuses BOOT for this download only; the failure is reported as 64.
    QVERIFY(session_.sim("boot-refuse 1").startsWith("ok"));
    failingDownload(caption, 64);
    QVERIFY(session_.sim("boot-refuse 1 off").startsWith("ok"));
  }

  void aFileTheModuleRefusesShowsTheCode() {
    const QString caption = window()->windowTitle();
    // The module answers the file with FoE error 0x8004, and the window reports status 65.
    QVERIFY(session_.sim("foe-fault 1 error 0x8004").startsWith("ok"));
    failingDownload(caption, 65);
    // The refused file is recorded as incomplete.
    QVERIFY(session_.sim("foe-file 1").contains("complete=no"));
  }

  // Runs last: the program ends after an update.
  void anAcceptedFileEndsWithTheNewVersion() {
    const QString kept = window()->windowTitle();
    const QString before = text(window(), "tbxFWVer");
    QStringList captions;
    // The power cycle is sent once, at the first 25% caption, and restarted becomes true only when
    // the segment answers "ok".
    bool restarted = false;
    connect(window(), &QWidget::windowTitleChanged, this, [&](const QString& caption) {
      captions << caption;
      // The module starts its new firmware after the download, as a real one restarts.
      if (!restarted && caption.endsWith("(Updating...25%)")) {
        restarted = session_.sim("power-cycle 1").startsWith("ok");
      }
    });
    // programEnded must fire exactly once, since the program ends after an update.
    QSignalSpy ended(&session_.window(), &ToolWindow::programEnded);
    modals_.then(press(QMessageBox::Ok));
    click(window(), "cmdUpdate");

    QVERIFY(restarted);
    QStringList expected;
    for (const char* step :
         {"(Start Updating...0%)", "(Updating...25%)", "(Updating...35%)", "(Updating...45%)",
          "(Updating...55%)", "(Updating...65%)", "(Updating...75%)", "(Updating...85%)",
          "(Updating...95%)", "(Updating...99%)", "(Update Finish...100%)"}) {
      // Each progress caption is the caption from before the click with a step appended, as in
      // kept + "(Updating...25%)".
      expected << kept + step;
    }
    QCOMPARE(captions, expected);
    QCOMPARE_TEXTS(modals_.texts(),
                   QStringList({kQuestion,
                                "Firmware Update to VerV9.99!!Power cycle required and "
                                "restart program to take effect for newest firmware"}));
    QCOMPARE(modals_.seen()[1].title, "COMPLETE");
    QCOMPARE(modals_.seen()[1].icon, QMessageBox::Information);
    // The version did not read V9.99 beforehand, so the final V9.99 comes from the download.
    QVERIFY(before != "V9.99");
    QCOMPARE(text(window(), "tbxFWVer"), "V9.99");
    QCOMPARE(ended.count(), 1);
    const QString sent = session_.sim("foe-file 1");
    // The name is the chosen file's and the size is the 14-byte header plus 3000 bytes.
    QVERIFY2(sent.contains("name=QM7112_V9.99.efw size=3014 ") && sent.contains("complete=yes"),
             qPrintable(sent));
  }
};

// Without a segment: the updater over fake libraries.
class UpdaterWithoutSegmentGuiTest : public QObject {
  Q_OBJECT

 private:
  ModalAnswerer modals_;

 private slots:
  void init() {
    // Resets the fakes each slot, since one slot blanks their firmware version.
    fake::reset();
    modals_.clear();
  }

  void theFirstCaptionCarriesVersionAndReleaseMonth() {
    orvx::app::LibraryLoader library(fake::table());
    UpdaterWindow window(library, "/tmp");
    // The caption must hold the major and minor version, a four-digit number and a three-letter
    // word; the two version numbers are compared with the first two parts of
    // ORVX_EXPECTED_VERSION.
    const QRegularExpression caption(R"(^ORVX Firmware Updater\(V(\d+)\.(\d+),\d{4}/\w{3}\)$)");
    const QRegularExpressionMatch match = caption.match(window.windowTitle());
    QVERIFY2(match.hasMatch(), qPrintable(window.windowTitle()));
    const QStringList version = QString(ORVX_EXPECTED_VERSION).split('.');
    QCOMPARE(match.captured(1), version[0]);
    QCOMPARE(match.captured(2), version[1]);
  }

  void aModuleWithoutFirmwareVersionEndsTheProgram() {
    // A firmware version of only spaces counts as no version.
    fake::segment().firmware = "    ";
    orvx::app::LibraryLoader library(fake::table());
    UpdaterWindow window(library, "/tmp");
    QSignalSpy ended(&window, &ToolWindow::programEnded);
    // load() still returns true; the failure appears only as the error box and the program ending.
    QVERIFY(window.load());
    QCOMPARE_TEXTS(modals_.texts(), QStringList({"Get Module Information Fail"}));
    QCOMPARE(modals_.seen()[0].title, "ERROR");
    QCOMPARE(modals_.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(ended.count(), 1);
    // The hardware box shows V0.0 in this case.
    QCOMPARE(text(&window, "tbxHWVer"), "V0.0");
  }
};

int main(int argc, char** argv) {
  // The segment-free class runs before the one that needs root and a segment.
  return runGuiTests<UpdaterWithoutSegmentGuiTest, UpdaterGuiTest>(argc, argv);
}

#include "updater_gui_test.moc"
