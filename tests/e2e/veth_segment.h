// A virtual segment on a private veth pair with the orvx-sim daemon on its far end: the master
// reaches it through libpcap exactly as it reaches real slaves. Needs root; without it the test
// is skipped, except under CI=true, where that is a failure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvx::testing {

// True when the process may create veth pairs.
bool hasRoot();
// True when the tests run under CI (CI=true), where an end-to-end test may not skip.
bool underCi();

}  // namespace orvx::testing

// Skips the test when root is missing, or fails it under CI=true. Use in SetUp or a test body.
#define ORVX_REQUIRE_ROOT()                                                             \
  do {                                                                                  \
    if (!::orvx::testing::hasRoot()) {                                                  \
      if (::orvx::testing::underCi()) FAIL() << "end-to-end tests need root (CI=true)"; \
      GTEST_SKIP() << "end-to-end test skipped: needs root to create veth pairs";       \
    }                                                                                   \
  } while (0)

namespace orvx::testing {

class VethSegment {
 public:
  VethSegment() = default;
  ~VethSegment();
  VethSegment(const VethSegment&) = delete;
  VethSegment& operator=(const VethSegment&) = delete;

  // Creates the veth pair(s), writes the segment file and starts orvx-sim, waiting for its
  // ready line. Returns false (with `error()` saying why) when anything fails.
  bool start(const std::string& segmentFile);
  void stop();

  // The master-side interfaces: primary, and secondary when the segment file has a ring.
  const std::string& primary() const { return masterSide_[0]; }
  const std::string& secondary() const { return masterSide_[1]; }
  // The sim-side interface of the primary pair (where a capture sees both directions).
  const std::string& simPrimary() const { return simSide_[0]; }

  // Sends one control line to the daemon and returns its reply line.
  std::string command(const std::string& line);
  const std::string& error() const { return error_; }

 private:
  bool createPair(int n);
  bool launch(bool ring);

  std::string masterSide_[2];
  std::string simSide_[2];
  std::string directory_;
  std::string controlPath_;
  std::string error_;
  std::string tag_;  // tells this segment's interfaces from other segments' of the process
  int pid_ = -1;
  int pairs_ = 0;
};

}  // namespace orvx::testing
