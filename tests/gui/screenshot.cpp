/*
 * Brings a window to the front, waits for it to paint, grabs its frame's area from the screen into
 * a file and reports the result; runScreenshots gives a tour the output folder under a
 * QApplication.
 */
#include "screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QtTest>
#include <cstdio>

namespace orvx::testing {

bool saveScreenshot(QWidget* window, const QString& file) {
  window->raise();
  window->activateWindow();
  QTest::qWait(700);
  const QRect frame = window->frameGeometry();
  const QPixmap shot =
      window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  const bool saved = shot.save(file);
  std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
  std::fflush(stdout);  // before the next fork copies the buffer
  return saved;
}

int runScreenshots(int argc, char** argv, const char* program,
                   const std::function<bool(const QString& folder)>& tour) {
  // QApplication takes argc by reference and strips Qt's own options, so the count is checked only
  // after that.
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", program);
    return 2;
  }
  return tour(argv[1]) ? 0 : 1;
}

}  // namespace orvx::testing
