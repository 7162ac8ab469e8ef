// ORVXEditor, the EEPROM programmer.
#include "editor_window.h"
#include "tool_program.h"

int main(int argc, char** argv) {
  return orvx::tools::runTool<orvx::tools::EditorWindow>(argc, argv, "ORVXEditor");
}
