// What the test panel's pages share: the device they test, the library, and the panel's status
// line and message boxes.
#pragma once

#include <QString>
#include <functional>

#include "utility_context.h"

class QWidget;

namespace orvx::utility {

struct TestPanel {
  UtilityContext& context;
  uint32_t device;
  QWidget* window;                             // the panel: parent of its message boxes
  std::function<void(const QString&)> status;  // writes the status line tbxAPI

  const app::LibraryTable& lib() { return context.lib(); }
  // Keeps a library result as the program's last result and gives it back.
  int16_t keep(int16_t result) {
    context.state.lastResult = result;
    return result;
  }
};

// Two upper-case hexadecimal digits.
QString hexByte(unsigned value);

// Object names of the controls that form arrays: "vDO(3)".
QString arrayName(const char* name, int index);

}  // namespace orvx::utility
