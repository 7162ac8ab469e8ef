// Runs the built orvx program as a child process with its output captured, for the tests that
// go through the real program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orvx::cli::testing {

struct ProcessResult {
  int status = -1;  // exit status; -1 when it did not exit in time (it is then killed)
  std::string out;
  std::string err;
};

class OrvxProcess {
 public:
  // Starts ORVX_PROGRAM with `args`; `environment` entries ("NAME=value") are added to ours.
  OrvxProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment);
  ~OrvxProcess();
  OrvxProcess(const OrvxProcess&) = delete;
  OrvxProcess& operator=(const OrvxProcess&) = delete;

  // Waits until standard output holds `lines` complete lines; false when the program ended or
  // the time ran out first.
  bool waitForLines(size_t lines, std::chrono::milliseconds timeout);
  void interrupt();  // SIGINT, as Ctrl-C sends it
  // Waits for the end (killing the program after `timeout`) and returns what it wrote.
  ProcessResult finish(std::chrono::milliseconds timeout);

 private:
  bool pump(std::chrono::milliseconds slice);  // false once both pipes are closed
  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  ProcessResult result_;
};

// Runs orvx to its end (at most `timeout`).
ProcessResult runOrvx(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace orvx::cli::testing
