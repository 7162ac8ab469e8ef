// orvx: parses the command line and hands it to the tool, which does the work.
#include "command_line.h"
#include "library_loader.h"
#include "tool.h"

#include <atomic>
#include <csignal>
#include <iostream>

namespace {

std::atomic<bool> stopRequested{false};

void onInterrupt(int) {
  stopRequested.store(true, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  orvx::cli::ParseResult parsed = orvx::cli::parseCommandLine(args);
  // The first Ctrl-C asks the tool to stop: it then stops the task and closes the segment. The
  // handler is reset on use, so a second Ctrl-C ends the process at once.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  orvx::cli::Tool tool(orvx::app::loadProgramLibrary, std::cout, std::cerr,
                       orvx::cli::systemEnvironment(&stopRequested));
  return tool.run(parsed);
}
