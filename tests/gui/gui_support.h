// Ground of the utility's GUI tests: the real windows, driven with Qt Test, against orvx-sim on a
// veth pair whose master side sits in a network namespace of its own. The test thread enters
// that namespace before the library is first used, so the utility, which tries every adapter
// it finds, sees only the segment's adapters (and the namespace's loopback) and never the
// host's. Modal windows are answered by a ModalAnswerer, as a user would answer them.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frm_main.h"
#include "veth_segment.h"

// Skips a test that needs root, or fails it under CI=true.
#define ORVX_QREQUIRE_ROOT()                                                     \
  do {                                                                           \
    if (!::orvx::testing::hasRoot()) {                                           \
      if (::orvx::testing::underCi()) QFAIL("GUI tests need root (CI=true)");    \
      QSKIP("GUI test skipped: needs root to create veth pairs and namespaces"); \
    }                                                                            \
  } while (0)

namespace orvx::testing {

// Bound for conditions the cyclic task or a poll timer brings about; never waited out when
// things work.
inline constexpr int kConditionMs = 10000;

// A modal window that came up while an answerer watched.
struct SeenDialog {
  QString objectName;
  QString title;
  QString text;  // a message box's text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

class ModalAnswerer : public QObject {
 public:
  using Answer = std::function<void(QWidget*)>;

  ModalAnswerer();
  // Answers the next modal window (after those already told) with `answer`. Windows nobody
  // told about get the default: a message box its escape button, another dialog rejected.
  ModalAnswerer& then(Answer answer);
  const std::vector<SeenDialog>& seen() const { return seen_; }
  // The texts of the message boxes seen, in order.
  QStringList texts() const;
  void clear();

 private:
  void poll();

  QTimer timer_;
  std::deque<Answer> answers_;
  std::vector<SeenDialog> seen_;
  // The window answered last, how, and when: a window that is still up a while after its
  // answer (a loaded machine, a dialog not yet ready to take it) is answered again.
  QPointer<QWidget> answered_;
  Answer lastAnswer_;
  QElapsedTimer answeredAt_;
  int repeats_ = 0;
};

// Answers: a message box's button; a file dialog given a path; a dialog looked at, then closed.
ModalAnswerer::Answer press(QMessageBox::StandardButton button);
ModalAnswerer::Answer chooseFile(const QString& path);
ModalAnswerer::Answer inspect(std::function<void(QWidget*)> look);

// Starts orvx-sim on `segment` with the master's ends in a namespace of their own and moves the
// calling thread into it. False with `error` when either fails.
bool enterSegment(VethSegment& segment, const std::string& segmentFile, const VethOptions& options,
                  QString& error);

// Runs the test classes in turn, one object at a time: each answers the modal windows of its
// own tests. The exit status of QTest::qExec, or-ed over all of them.
template <typename... Tests>
int runGuiTests(int argc, char** argv) {
  QApplication application(argc, argv);
  int status = 0;
  const auto run = [&]<typename Test>(Test*) {
    Test tests;
    status |= QTest::qExec(&tests, argc, argv);
  };
  (run(static_cast<Tests*>(nullptr)), ...);
  return status;
}

// The utility's main window started on a virtual segment of its own.
class UtilitySession {
 public:
  UtilitySession() = default;
  ~UtilitySession();

  // Starts orvx-sim with the segment file text (after `deadAdapters` adapters nobody answers),
  // enters the namespace, lays out a program folder with the shipped DEVDATA files and loads
  // the main window. False with `error` when the segment cannot be set up.
  bool start(const std::string& segment, int deadAdapters, QString& error);
  // Exits the program with cmdExit and takes the segment down.
  void stop();

  utility::FrmMain& main() { return *main_; }
  VethSegment& segment() { return segment_; }
  QString folder() const { return folder_.path(); }
  // Sends a control line to orvx-sim and returns the reply.
  QString sim(const QString& line);

 private:
  VethSegment segment_;
  QTemporaryDir folder_;
  std::unique_ptr<utility::FrmMain> main_;
};

// The child of `parent` with that object name, or nullptr.
template <typename Widget = QWidget>
Widget* child(const QObject* parent, const QString& name) {
  return parent ? parent->findChild<Widget*>(name) : nullptr;
}

// The last top-level window of the main window with that object name (frmTEST, ...).
QWidget* openWindow(utility::FrmMain& main, const QString& name);
// Selects device list row `row`, clicks `button` (cmdTest, cmdSetup) and returns the window
// `window` it opened.
QWidget* openFor(utility::FrmMain& main, int row, const char* button, const char* window);

}  // namespace orvx::testing
