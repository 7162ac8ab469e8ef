// Screenshots of the programs' windows as the X server shows them (Xvfb with a window manager,
// see scripts/screenshots.sh), frame and caption included.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace orvx::testing {

// Lets the window manager frame the window and the window paint, then grabs the frame's area
// from the screen into `file`; says so on standard output.
bool saveScreenshot(QWidget* window, const QString& file);

// The main of a screenshot program "PROGRAM FOLDER": runs `tour` with the folder the pictures
// go to; 0 when it says every picture was taken.
int runScreenshots(int argc, char** argv, const char* program,
                   const std::function<bool(const QString& folder)>& tour);

}  // namespace orvx::testing
