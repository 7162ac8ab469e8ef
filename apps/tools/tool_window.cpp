/*
 * The window the service tools share. It builds the module frame, the programming frame, the dump
 * view and a side column with the picture, notes and EXIT. load lists the adapters, initialises
 * the first that works and lists its modules; the program-specific steps come from hooks such as
 * modulesListed, fileChosen and releaseLibrary. Reading fills readBuffer_ and records
 * loadedModule_, and saving requires that record to match the selected module. Clearing and saving
 * both pass their words to writeEeprom. endProgram releases the library, emits programEnded once
 * and closes. closeEvent refuses to close while busy_.
 */
#include "tool_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "status_text.h"
#include "tool_artwork.h"
#include "tool_messages.h"
#include "tool_texts.h"

namespace orvx::tools {
namespace {

constexpr const char* kSaveTitle = "SAVE EEPROM";
constexpr const char* kSaveQuestion = "Save data will to change EEPROM data.";
constexpr const char* kNotes[] = {
    "This progarm will change the default", "setting from board. The error setting ",
    "will damage your device.Please be ", "careful use of this program. !"};

// Windows may repaint and timers fire between the steps of a long operation; the user's clicks
// wait for its end.
void letEventsRun() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Builds a widget from the constructor arguments and gives it the object name each control is
// known by.
template <typename Widget, typename... Args>
Widget* make(const char* name, Args&&... args) {
  auto* widget = new Widget(std::forward<Args>(args)...);
  widget->setObjectName(name);
  return widget;
}

QComboBox* dropDownList(const char* name, const char* caption) {
  auto* list = make<QComboBox>(name);
  // The placeholder shows while the index is -1, which both lists are set to after being filled.
  list->setPlaceholderText(caption);
  list->setMinimumContentsLength(28);
  return list;
}

}  // namespace

ToolWindow::ToolWindow(app::LibraryLoader& library, QString programFolder, const ToolDesign& design,
                       QWidget* parent)
    : QWidget(parent),
      library_(library),
      programFolder_(std::move(programFolder)),
      design_(design) {
  setObjectName(design.objectName);
  setWindowTitle(design.caption);
  buildWindow();
}

ToolWindow::~ToolWindow() = default;

void ToolWindow::buildWindow() {
  text2_ = make<QPlainTextEdit>("Text2");
  text2_->setReadOnly(true);
  text2_->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text2_->setFont(fixed);
  // A whole row in view: 53 characters, the margins and the scroll bar.
  text2_->setMinimumSize(QFontMetrics(fixed).horizontalAdvance(QString(60, '0')), 300);
  auto* left = new QVBoxLayout;
  left->addWidget(buildModuleFrame());
  left->addWidget(buildProgramFrame());
  left->addWidget(text2_, 1);

  auto* image1 = make<QLabel>("Image1");
  image1->setPixmap(toolPicture(QSize(200, 110)));
  cmdExit_ = make<QPushButton>("cmdExit", "EXIT");
  connect(cmdExit_, &QPushButton::clicked, this, [this] { onExit(); });
  sideColumn_ = new QVBoxLayout;
  sideColumn_->addWidget(image1);
  sideColumn_->addWidget(buildNotes());
  // The stretch takes the spare height, which keeps EXIT at the bottom of the column.
  sideColumn_->addStretch();
  sideColumn_->addWidget(cmdExit_);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(sideColumn_);
}

QGroupBox* ToolWindow::buildModuleFrame() {
  cbxSelectAdapter_ = dropDownList("cbxSelectAdapter", "Network Adapter");
  cbxBoardNo_ = dropDownList("cbxBoardNo", "Select the Module");
  connect(cbxBoardNo_, &QComboBox::currentIndexChanged, this, &ToolWindow::onModuleSelected);
  auto* frame3 = make<QGroupBox>("Frame3", "Moduel Information");
  auto* layout = new QVBoxLayout(frame3);
  layout->addWidget(cbxSelectAdapter_);
  layout->addWidget(cbxBoardNo_);
  return frame3;
}

QGroupBox* ToolWindow::buildProgramFrame() {
  cmdReadEEP_ = make<QPushButton>("cmdReadEEP", "載入EEPROM");
  cmdWriteEEP_ = make<QPushButton>("cmdWriteEEP", "儲存EEPROM");
  command1_ = make<QPushButton>("Command1", "清除EEPROM");
  cmdBackup_ = make<QPushButton>("cmdBackup", "匯出EEPROM成BIN檔");
  auto* cmdBrowse = make<QPushButton>("cmdBrowse", "Browser(&B)");
  tbxFileName_ = make<QLineEdit>("tbxFileName", design_.fileBoxText);
  // These wait for a module or a file: the buttons are enabled by onModuleSelected or fileChosen,
  // and the file box by Browse.
  for (QWidget* waiting : {static_cast<QWidget*>(cmdReadEEP_), static_cast<QWidget*>(cmdWriteEEP_),
                           static_cast<QWidget*>(command1_), static_cast<QWidget*>(cmdBackup_),
                           static_cast<QWidget*>(tbxFileName_)}) {
    waiting->setEnabled(false);
  }
  connect(cmdReadEEP_, &QPushButton::clicked, this, &ToolWindow::onLoadEeprom);
  connect(cmdWriteEEP_, &QPushButton::clicked, this, &ToolWindow::onSaveEeprom);
  connect(command1_, &QPushButton::clicked, this, &ToolWindow::onClearEeprom);
  connect(cmdBrowse, &QPushButton::clicked, this, &ToolWindow::onBrowse);
  connect(cmdBackup_, &QPushButton::clicked, this, &ToolWindow::onBackup);

  auto* eeprom = new QHBoxLayout;
  for (QPushButton* button : {cmdReadEEP_, cmdWriteEEP_, command1_}) eeprom->addWidget(button);
  auto* file = new QHBoxLayout;
  file->addWidget(cmdBrowse);
  file->addWidget(tbxFileName_, 1);
  programButtons_ = new QHBoxLayout;
  programButtons_->addWidget(cmdBackup_);
  framProgram_ = make<QGroupBox>("framProgram", "Programming");
  framProgram_->setEnabled(false);  // until an adapter has initialised
  auto* layout = new QVBoxLayout(framProgram_);
  layout->addLayout(eeprom);
  layout->addLayout(file);
  layout->addLayout(programButtons_);
  return framProgram_;
}

QGroupBox* ToolWindow::buildNotes() {
  auto* list1 = make<QListWidget>("List1");
  for (const char* line : kNotes) list1->addItem(line);
  list1->setSelectionMode(QAbstractItemView::NoSelection);
  list1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The four lines whole, without scrolling.
  int widest = 0;
  for (const char* line : kNotes)
    widest = std::max(widest, list1->fontMetrics().horizontalAdvance(line));
  // The frame on both sides plus 8 pixels of padding; the same margin is added to the height.
  const int margins = 2 * list1->frameWidth() + 8;
  list1->setMinimumWidth(widest + margins);
  list1->setFixedHeight(4 * list1->fontMetrics().height() + margins);
  auto* frame9 = make<QGroupBox>("Frame9", "注意事項");
  // A fixed vertical size keeps the notes at their four lines, leaving the spare height to the
  // stretch.
  frame9->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(frame9);
  layout->addWidget(list1);
  return frame9;
}

// Returns false only when the adapters cannot be numbered, and ends the program first in that
// case. It returns true when no adapter initialises, as well as on success.
bool ToolWindow::load() {
  cbxSelectAdapter_->clear();
  // letEventsRun after each adapter call keeps the window painting during the scan.
  const app::AdapterList adapters = app::listAdapters(lib(), letEventsRun);
  if (adapters.status != 0) {
    message(statusText("Find Adapter Error!!Error Code:", adapters.status));
    endProgram();
    return false;
  }
  listAdapters(adapters.descriptions);
  int32_t count = 0;
  adapter_ = app::initFirstAdapter(lib(), static_cast<int>(adapters.descriptions.size()), count,
                                   [this](int) { framProgram_->setEnabled(false); });
  if (adapter_ < 0) return true;  // no adapter works: only EXIT does
  // From here on, releaseLibrary has a library to stop and close.
  libraryOpen_ = true;
  listModules(count);
  cbxSelectAdapter_->setCurrentIndex(adapter_);
  // The adapter is fixed for the session; the library stays initialised on it until release.
  cbxSelectAdapter_->setEnabled(false);
  setWindowTitle(cbxSelectAdapter_->currentText());
  letEventsRun();  // the list shows while the segment is taken into operation
  modulesListed();
  // If the hook ended the program, the frame stays disabled.
  if (!ended_) framProgram_->setEnabled(true);
  return true;
}

void ToolWindow::listAdapters(const std::vector<std::string>& descriptions) {
  for (size_t i = 0; i < descriptions.size(); ++i) {
    cbxSelectAdapter_->addItem(QString::fromLocal8Bit(adapterEntry(i, descriptions[i])));
  }
  // Leaving the index at -1 shows the placeholder until load selects the working adapter.
  cbxSelectAdapter_->setCurrentIndex(-1);
}

void ToolWindow::listModules(int32_t count) {
  const QSignalBlocker quiet(cbxBoardNo_);  // selection comes when the tool is ready for it
  cbxBoardNo_->clear();
  // A negative count lists nothing, and a count above kMaxModules lists only the first
  // kMaxModules, which is all devices_ holds. A count of kMaxModules + 8 lists kMaxModules entries
  // and then warns with the full count.
  const int listed = std::clamp(count, 0, kMaxModules);
  for (int n = 0; n < listed; ++n) {
    const auto device = static_cast<uint32_t>(n);
    std::string name;
    // The entry is added even when the name read fails, so each list index stays equal to its
    // device number.
    if (app::readListedName(lib(), device, name) != 0) message(design_.deviceNameError);
    // devices_[n] holds the information backupPath later takes the vendor ID from.
    if (lib().getDeviceInfo(device, &devices_[n]) != 0) message("Get Device Information Err");
    cbxBoardNo_->addItem(QString::fromLatin1(moduleEntry(device, name)));
  }
  cbxBoardNo_->setCurrentIndex(-1);
  if (count > kMaxModules) message(QString::fromStdString(app::tooManyDevicesText(count)));
}

void ToolWindow::selectFirstModule() {
  if (cbxBoardNo_->count() > 0) cbxBoardNo_->setCurrentIndex(0);
}

void ToolWindow::onModuleSelected(int index) {
  module_ = index;
  // Reading and clearing need only a selected module. Saving also needs the loaded image to have
  // come from this module.
  cmdReadEEP_->setEnabled(index >= 0);
  command1_->setEnabled(index >= 0);
  cmdWriteEEP_->setEnabled(savesEeprom() && holdsSelectedModule());
  // The hook runs only for a real selection, not for the -1 of a cleared list.
  if (index >= 0) moduleChosen(index);
}

void ToolWindow::moduleChosen(int) {}

// This version runs the operation directly and returns true. When it returns false, callers return
// without reporting anything.
bool ToolWindow::withLibrary(const std::function<void()>& operation) {
  operation();
  return true;
}

void ToolWindow::onLoadEeprom() {
  if (module_ < 0) return;
  int16_t status = 0;
  const auto device = static_cast<uint16_t>(module_);
  if (!withLibrary(
          [&] { status = lib().readEep(device, kEepromImageBytes, readBuffer_.data()); })) {
    return;
  }
  text2_->clear();
  // A failed read forgets any earlier load, so a partly read or stale buffer can never be saved.
  loadedModule_ = status == 0 ? module_ : -1;
  cmdWriteEEP_->setEnabled(savesEeprom() && holdsSelectedModule());
  if (status != 0) {
    message(failureText("Read EEPROM Error!", status));
    return;
  }
  showDump();
}

void ToolWindow::showDump() {
  // The 2048-byte image gives 128 rows, with offsets from "0000" to "07F0".
  for (const std::string& row : dumpRows(readBuffer_)) {
    text2_->appendPlainText(QString::fromLatin1(row));
    letEventsRun();  // the dump grows row by row
  }
  // Appending leaves the cursor at the end; moving it back shows the image from its first row.
  text2_->moveCursor(QTextCursor::Start);
}

void ToolWindow::onSaveEeprom() {
  // Only what was loaded from this very module goes back: another module's identity, or the
  // zeros of a buffer never loaded, would leave the module unusable.
  if (!savesEeprom() || !holdsSelectedModule()) return;
  if (!confirmWarning(this, kSaveTitle, kSaveQuestion)) return;
  writeEeprom(toWords(readBuffer_));
}

void ToolWindow::onClearEeprom() {
  if (module_ < 0 || !confirmWarning(this, kSaveTitle, kSaveQuestion)) return;
  EepromWords erased;
  // Every word is set to 0xFFFF. The 1024 words cover the same 2048 bytes that load reads.
  erased.fill(kErasedWord);
  writeEeprom(erased);
}

void ToolWindow::writeEeprom(const EepromWords& words) {
  writeBuffer_ = words;
  int16_t status = 0;
  int32_t word = -1;
  const auto device = static_cast<uint16_t>(module_);
  if (!withLibrary([&] {
        status = lib().writeEep(device, kEepromImageBytes, writeBuffer_.data());
        // failedWord queries the library only for ORVX_EepromWriteFailed; for any other status,
        // word stays at -1.
        word = failedWord(status);
      })) {
    return;
  }
  if (status != 0) message(failureText("Write EEPROM Error!", status, {}, word), kSaveTitle);
}

void ToolWindow::onBrowse() {
  // The file box becomes editable as soon as Browse is used, even if the dialog is then cancelled.
  tbxFileName_->setEnabled(true);
  QFileDialog cdFileBox(this, QString(), browseFolder(), browseFilter());
  cdFileBox.setObjectName("cdFileBox");
  cdFileBox.setOption(QFileDialog::DontUseNativeDialog);
  cdFileBox.setAcceptMode(QFileDialog::AcceptOpen);
  cdFileBox.setFileMode(QFileDialog::AnyFile);  // a backup may go to a new file
  QString path;
  // A cancel leaves path empty. That clears the box, and the hook receives the empty path.
  if (cdFileBox.exec() == QDialog::Accepted && !cdFileBox.selectedFiles().isEmpty()) {
    path = cdFileBox.selectedFiles().first();
  }
  // The box is set before the hook runs, so fileChosen sees the same path the box shows.
  tbxFileName_->setText(path);
  fileChosen(path);
}

QString ToolWindow::backupPath(bool& redirected) {
  const QString standard = QString::fromStdString(
      defaultBackupPath(programFolder_.toStdString(), devices_[module_].vendorId));
  redirected = false;
  const QString given = tbxFileName_->text();
  if (given.isEmpty()) {
    // The default path goes into the box, so the user sees where the backup went and the next
    // backup reuses it.
    tbxFileName_->setText(standard);
    return standard;
  }
  // The box may name the firmware file the updater is to download: never write over that.
  if (isFirmwareFile(given.toStdString())) {
    // onBackup reports a redirected path, because the user did not choose that file.
    redirected = true;
    return standard;
  }
  return given;
}

void ToolWindow::onBackup() {
  if (module_ < 0) return;
  bool redirected = false;
  const QString path = backupPath(redirected);
  const QByteArray file = path.toLocal8Bit();
  const auto device = static_cast<uint16_t>(module_);
  cmdExit_->setEnabled(false);
  int16_t status = 0;
  if (withLibrary([&] { status = lib().backupBin(device, file.constData()); })) {
    if (status != 0) {
      message(failureText("Backup BIN File Error!", status, path));
    } else {
      // The path is added only when it differs from what the box shows; for an empty box, the box
      // already holds the default path.
      message(redirected ? "匯出BIN檔完成\n" + path : "匯出BIN檔完成");
    }
  }
  cmdExit_->setEnabled(true);
}

void ToolWindow::message(const QString& text, const QString& title) {
  // With no title given, the box is titled with the program's name.
  showMessage(this, title.isEmpty() ? QString(design_.programName) : title, text);
}

// For "Read EEPROM Error!" with status 12 this gives "Read EEPROM Error!12". When the status is
// kLibraryUnavailable, the loader's reason follows on a new line.
QString ToolWindow::statusText(const char* text, int16_t status) {
  return QString::fromStdString(
      app::withLibraryFailure(withStatus(text, status), status, library_));
}

QString ToolWindow::failureText(const char* text, int16_t status, const QString& path,
                                int32_t failedWord) {
  QString shown = statusText(text, status);
  const std::string detail = failureDetail(status, path.toStdString(), failedWord);
  // The detail goes on its own line after the status text; codes without a detail add nothing.
  if (!detail.empty()) shown += "\n" + QString::fromStdString(detail);
  return shown;
}

int32_t ToolWindow::failedWord(int16_t status) {
  int32_t word = -1;
  // word starts at -1, the value failureDetail reads as not known, and it is passed to the library
  // only after a write failure on a selected module.
  if (status == ORVX_EepromWriteFailed && module_ >= 0) {
    lib().getEepFailedWord(static_cast<uint16_t>(module_), &word);
  }
  return word;
}

// Waits ms milliseconds while timers and repaints run; user input is held back until the wait
// ends.
void ToolWindow::pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void ToolWindow::release() {
  // Makes releaseLibrary run at most once, whether release is reached from the destructor, from
  // endProgram or from both.
  if (released_) return;
  released_ = true;
  releaseLibrary();
}

void ToolWindow::endProgram() {
  release();
  // close() below triggers closeEvent, which calls endProgram again; that second call stops here,
  // after a release that does nothing.
  if (ended_) return;
  ended_ = true;
  // Signalled before close(); runTool's queued connection then quits the event loop.
  emit programEnded();
  close();
}

void ToolWindow::closeEvent(QCloseEvent* event) {
  // A close request is refused while busy_, unless the program has already ended, so its own
  // close() still goes through.
  if (busy_ && !ended_) {
    event->ignore();
    return;
  }
  endProgram();
  event->accept();
}

}  // namespace orvx::tools
