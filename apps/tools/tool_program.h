// What the tools' mains share: the window on the program's library and folder, shown, started
// once the event loop runs, and the program's end when the window says so.
#pragma once

#include <QApplication>
#include <QTimer>

#include "library_loader.h"
#include "program_folder.h"

namespace orvx::tools {

template <typename Window>
int runTool(int argc, char** argv, const char* programName) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(programName);
  Window window(app::programLibrary(), QString::fromStdString(app::programFolder()));
  QObject::connect(&window, &Window::programEnded, &application, &QApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  // The start takes a while (the segment is scanned): the window is up first.
  QTimer::singleShot(0, &window, &Window::load);
  return QApplication::exec();
}

}  // namespace orvx::tools
