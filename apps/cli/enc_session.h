// Runs one `orvx enc` action on a counter channel of a segment that is open with its cyclic
// task running, and prints what it read or wrote: "name = value" lines (reads), "name <- value"
// (writes), "done: ACTION" (commands), or with --json one document.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "library_table.h"

namespace orvx::cli {

// A library code from an encoder function, for the user: its number, name, meaning and what to
// do about it on device `device` (product code `productCode`).
std::string explainEncoderCode(int16_t code, const Invocation& inv, uint32_t productCode);

class EncSession {
 public:
  EncSession(const app::LibraryTable& lib, std::ostream& out, std::ostream& err,
             const Invocation& inv, uint32_t productCode);

  // Runs the action; 0, or 1 after a failure (explained on the error stream).
  int run();

 private:
  using Fields = std::vector<std::pair<std::string, int64_t>>;

  // Each makes the action's calls and fills `fields`; false at the first failing call.
  bool act(Fields& fields);
  bool readAll(Fields& fields);
  bool readCounter(Fields& fields);
  bool readAbsolute(Fields& fields);
  bool readLatch(Fields& fields);
  bool readExLatch(Fields& fields);
  bool readNext(Fields& fields);
  bool readCheck(Fields& fields);
  bool readSetting(Fields& fields);
  bool writeSetting(Fields& fields);
  bool command(Fields& fields);
  // Notes the call's code; false (and the function's name kept) when it failed.
  bool passed(const char* function, int16_t code);
  void print(const Fields& fields);

  const app::LibraryTable& lib_;
  std::ostream& out_;
  std::ostream& err_;
  const Invocation& inv_;
  uint32_t productCode_;
  uint32_t device_;
  uint16_t channel_;
  const char* failedFunction_ = nullptr;
  int16_t failedCode_ = 0;
};

}  // namespace orvx::cli
