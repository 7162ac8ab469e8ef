// Screenshots of the service tools' windows, taken from the X server (Xvfb with a window
// manager, see scripts/screenshots.sh) while they run against a virtual segment:
//   tools_screenshots FOLDER
#include <QComboBox>
#include <QPushButton>
#include <cstdio>

#include "screenshot.h"
#include "tool_support.h"

using namespace orvx::testing;

namespace {

// Three slaves, one per line; the board combo of each tool lists them in this order, which is what
// kModule indexes.
constexpr const char* kSegment =
    "slave QN4-05 alias=1\n"
    "slave QM-7112-32 alias=2\n"
    "slave QM-7108 alias=3\n";
constexpr int kModule = 1;  // the QM-7112-32, slave 2 of the segment

class Tour {
 public:
  explicit Tour(QString folder) : folder_(std::move(folder)) {}

  // Each tool gets its own ToolSession, which ends with the function that made it, so the editor's
  // segment is down before the updater's starts; a failed start skips only that tool's shots.
  bool run() {
    editor();
    updater();
    return ok_;
  }

 private:
  // The screenshot is taken before ok_ is read, so every shot is still attempted after an earlier
  // one failed; once false, ok_ stays false.
  void shoot(QWidget* window, const char* name) {
    ok_ = saveScreenshot(window, folder_ + "/" + name + ".png") && ok_;
  }

  // On failure the error goes to stderr and the whole tour is marked failed; the caller then
  // returns without touching the window.
  bool start(ToolSession& session, Tool tool) {
    QString error;
    if (session.start(tool, kSegment, error)) return true;
    std::fprintf(stderr, "tools_screenshots: %s\n", qPrintable(error));
    ok_ = false;
    return false;
  }

  // Unlike the click declared in tool_support.h, this one only finds the button and clicks it,
  // with no enabled check; inside Tour it hides that name.
  static void click(QWidget* window, const char* button) {
    child<QPushButton>(window, button)->click();
  }

  void editor() {
    ToolSession session;
    if (!start(session, Tool::kEditor)) return;
    QWidget* window = &session.window();
    // The window is placed at a fixed spot on the X screen so each run's shots frame it alike.
    window->move(40, 40);
    child<QComboBox>(window, "cbxBoardNo")->setCurrentIndex(kModule);
    click(window, "cmdReadEEP");
    // Answers are queued before the click that opens the modal window they answer, in the order
    // those windows appear.
    modals_.then(chooseFile(session.folder() + "/QM-7112-32.bin"));
    click(window, "cmdBrowse");
    shoot(window, "Form1");
    // The question box is shot from inside the answerer while it is still open.
    modals_.then(inspect([this](QWidget* question) { shoot(question, "Form1-save-question"); }));
    click(window, "cmdWriteEEP");  // and cancelled
  }

  void updater() {
    ToolSession session;
    if (!start(session, Tool::kUpdater)) return;
    const QString firmware = session.folder() + "/QM7112_V2.00.efw";
    // Written into the session's own program folder, the same path the file dialog is then
    // answered with.
    writeFile(firmware, "VERSION=V2.00\n" + QByteArray(20000, '\x3C'));
    QWidget* window = &session.window();
    window->move(40, 40);
    child<QComboBox>(window, "cbxBoardNo")->setCurrentIndex(kModule);
    modals_.then(chooseFile(firmware));
    click(window, "cmdBrowse");
    shoot(window, "FWUpdater");

    // The connection's context is window, which session owns, so the by-reference captures of
    // session and window never outlive them.
    QObject::connect(window, &QWidget::windowTitleChanged, window, [&](const QString& caption) {
      // The module starts its new firmware after the download, as a real one restarts.
      if (caption.endsWith("(Updating...25%)")) session.sim("power-cycle 2");
      // This shot falls after the 25% power cycle, partway through the download.
      if (caption.endsWith("(Updating...45%)")) shoot(window, "FWUpdater-updating");
    });
    // Ok answers the warning; the box that follows is only shot.
    modals_.then(press(QMessageBox::Ok));
    modals_.then(inspect([this](QWidget* box) { shoot(box, "FWUpdater-complete"); }));
    click(window, "cmdUpdate");
  }

  QString folder_;
  ModalAnswerer modals_;
  bool ok_ = true;
};

}  // namespace

// The callback receives the FOLDER argument and its result becomes the program's success or
// failure.
int main(int argc, char** argv) {
  return runScreenshots(argc, argv, "tools_screenshots",
                        [](const QString& folder) { return Tour(folder).run(); });
}
