// Runs the steps of `orvx axis`, `axis watch` and `axis trace` on one axis of a segment that is
// open with its cyclic task running: each step calls the library, `wait` and `sleep` let the
// cycles pass, and the axis is sampled while they do (watch: a line every --interval ms; trace:
// a CSV row every cycle).
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "command_line.h"
#include "library_table.h"
#include "tool.h"

namespace orvx::cli {

struct AxisSample {
  int64_t timeMs = 0;  // since the session's start
  int32_t position = 0;
  int32_t encoder = 0;
  int32_t velocity = 0;
  uint8_t state = 0;
  uint16_t di = 0;
};

// A library code for the user: its number, name, meaning and what to do about it.
std::string explainCode(int16_t code);

// The name of an AxisState value ("Ready"), or its number.
std::string axisStateName(uint8_t state);

class AxisSession {
 public:
  AxisSession(const app::LibraryTable& lib, std::ostream& out, std::ostream& err,
              const Environment& env, const Invocation& inv);

  // Runs the steps; 0, or 1 after a failure (reported on the error stream).
  int run();

 private:
  bool runStep(const AxisStep& step);
  int16_t act(const AxisStep& step);
  const char* functionOf(AxisAction action) const;
  bool waitAtRest();
  bool waitReady();
  bool pass(uint32_t ms);
  bool sample(AxisSample& s);
  bool sampleIfDue();
  void record(const AxisSample& s);
  // Text or, with --json, one JSON document; `timed` puts the sample's time first.
  std::string stateLine(const AxisSample& s, bool timed) const;
  bool stopped() const;

  const app::LibraryTable& lib_;
  std::ostream& out_;
  std::ostream& err_;
  const Environment& env_;
  const Invocation& inv_;
  uint16_t axis_;
  std::ofstream csv_;
  int64_t startMs_ = 0;
  int64_t nextSampleMs_ = 0;
  uint32_t sampleMs_ = 0;  // 0: no sampling
};

}  // namespace orvx::cli
