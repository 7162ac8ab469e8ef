// ORVXFWUpdater, the firmware updater.
#include "tool_program.h"
#include "updater_window.h"

int main(int argc, char** argv) {
  return orvx::tools::runTool<orvx::tools::UpdaterWindow>(argc, argv, "ORVXFWUpdater");
}
