// Screenshots of the programs' windows as the X server shows them (Xvfb with a window manager,
// see scripts/screenshots.sh), frame and caption included.
#pragma once

#include <QString>
#include <QWidget>

namespace orvx::testing {

// Lets the window manager frame the window and the window paint, then grabs the frame's area
// from the screen into `file`; says so on standard output.
bool saveScreenshot(QWidget* window, const QString& file);

}  // namespace orvx::testing
