/*
 * Lets GUI tests answer modal windows the way a user would, and run the utility on a segment of
 * its own. A ModalAnswerer polls every 10 ms for the active modal widget and records each new one
 * as a SeenDialog. It answers it with the next queued Answer or, when none is queued, with a
 * default; press, chooseFile and inspect build such answers. UtilitySession::start enters the
 * segment's namespace through enterSegment, copies the DEVDATA files into a temporary program
 * folder, and only then creates, shows and loads FrmMain. stop exits through cmdExit before it
 * takes the segment down.
 */
#include "gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "candy_button.h"
#include "library_loader.h"

namespace orvx::testing {
namespace {

// A window still up 1500 ms after its answer gets the same answer up to twice more, then the
// default.
constexpr int kPollMs = 10;
constexpr qint64 kRepeatMs = 1500;
constexpr int kRepeats = 2;

// Tries the escape button, then the default button, then the first button; any other dialog is
// rejected, and a widget that is not a dialog is left alone.
void answerByDefault(QWidget* window) {
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    QAbstractButton* button = box->escapeButton();
    if (!button) button = box->defaultButton();
    if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button) button->click();
    return;
  }
  if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
}

// Copies plain files only, no subfolders, and returns false at the first failed copy; QFile::copy
// also fails when the target already exists.
bool copyFolder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    if (!QFile::copy(from + "/" + name, to + "/" + name)) return false;
  }
  return true;
}

}  // namespace

ModalAnswerer::ModalAnswerer() {
  connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
  timer_.start(kPollMs);
}

ModalAnswerer& ModalAnswerer::then(Answer answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

QStringList ModalAnswerer::texts() const {
  QStringList texts;
  for (const SeenDialog& dialog : seen_) {
    // Windows with no text, such as file dialogs, are left out, so they show in seen() but not
    // here.
    if (!dialog.text.isEmpty()) texts << dialog.text;
  }
  return texts;
}

void ModalAnswerer::clear() {
  // answered_ is kept, so a window still up after clear() is neither recorded again nor treated as
  // new.
  seen_.clear();
  answers_.clear();
}

void ModalAnswerer::poll() {
  QWidget* window = QApplication::activeModalWidget();
  if (!window || !window->isVisible()) return;
  // answered_ is a QPointer, so once that window is destroyed it reads null, and a new window at
  // the same address counts as new.
  if (window == answered_) {
    if (answeredAt_.elapsed() < kRepeatMs) return;
    // Still up: the same answer again, then the default one, so that no test blocks for good.
    answeredAt_.restart();
    (++repeats_ <= kRepeats ? lastAnswer_ : Answer(answerByDefault))(window);
    return;
  }
  answered_ = window;
  answeredAt_.restart();
  repeats_ = 0;
  // The window is recorded before it is answered, because the answer may close and delete it.
  SeenDialog seen{window->objectName(), window->windowTitle(), {}, QMessageBox::NoIcon, {}};
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
  }
  seen_.push_back(seen);
  Answer answer = answerByDefault;
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  lastAnswer_ = answer;
  answer(window);
}

ModalAnswerer::Answer press(QMessageBox::StandardButton button) {
  return [button](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->button(button)) {
      box->button(button)->click();
    } else {
      answerByDefault(window);
    }
  };
}

ModalAnswerer::Answer chooseFile(const QString& path) {
  return [path](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return answerByDefault(window);
    dialog->selectFile(path);
    // As a user types it: selectFile leaves the name box alone once the box has the focus.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");  // as its Open (Save) button does
  };
}

ModalAnswerer::Answer inspect(std::function<void(QWidget*)> look) {
  return [look = std::move(look)](QWidget* window) {
    look(window);
    answerByDefault(window);
  };
}

UtilitySession::~UtilitySession() {
  stop();
}

bool enterSegment(VethSegment& segment, const std::string& segmentFile, const VethOptions& options,
                  QString& error) {
  if (!segment.start(segmentFile, options)) {
    error = QString::fromStdString(segment.error());
    return false;
  }
  if (!segment.enterNamespace()) {
    error = "could not enter network namespace " + QString::fromStdString(segment.netns());
    return false;
  }
  return true;
}

bool UtilitySession::start(const std::string& segment, int deadAdapters, QString& error) {
  if (!enterSegment(segment_, segment, {.ownNamespace = true, .deadAdapters = deadAdapters},
                    error)) {
    return false;
  }
  if (!folder_.isValid() || !copyFolder(PELMO_DEVDATA_DIR, folder_.path() + "/DEVDATA")) {
    error = "could not lay out the program folder";
    return false;
  }
  main_ = std::make_unique<utility::FrmMain>(app::programLibrary(), folder_.path());
  main_->show();
  main_->load();
  return true;
}

void UtilitySession::stop() {
  if (main_) {
    // Exiting through the button lets the program run its own shutdown while the segment is still
    // up; the window goes before the segment.
    if (auto* exit = child<utility::CandyButton>(main_.get(), "cmdExit")) exit->click();
    main_.reset();
  }
  segment_.stop();
}

QString UtilitySession::sim(const QString& line) {
  return QString::fromStdString(segment_.command(line.toStdString()));
}

QWidget* openWindow(utility::FrmMain& main, const QString& name) {
  // Direct children only; when several share the name, the most recently added one is last.
  const QList<QWidget*> windows = main.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly);
  return windows.isEmpty() ? nullptr : windows.last();
}

QWidget* openFor(utility::FrmMain& main, int row, const char* button, const char* window) {
  child<QListWidget>(&main, "lstDeviceList")->setCurrentRow(row);
  child<utility::CandyButton>(&main, button)->click();
  return openWindow(main, window);
}

}  // namespace orvx::testing
