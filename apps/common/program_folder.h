// The program's own folder: where it looks for its data files (DEVDATA) and writes its report.
#pragma once

#include <string>

namespace orvx::app {

// The directory of the running executable, without a trailing '/'; empty when the system cannot
// tell (no /proc).
std::string programFolder();

// The running executable's own file; empty when the system cannot tell.
std::string programFile();

}  // namespace orvx::app
