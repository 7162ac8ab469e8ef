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

struct VethOptions {
  // Moves the master-side ends into a network namespace of their own, so that a program that
  // tries every adapter it finds (the utility) sees these and nothing of the host's.
  bool ownNamespace = false;
  // Adapters listed before the segment's, in the namespace: veth pairs whose far end nobody
  // answers. Needs ownNamespace.
  int deadAdapters = 0;
};

class VethSegment {
 public:
  VethSegment() = default;
  ~VethSegment();
  VethSegment(const VethSegment&) = delete;
  VethSegment& operator=(const VethSegment&) = delete;

  // Creates the veth pair(s), writes the segment file and starts orvx-sim, waiting for its
  // ready line. Returns false (with `error()` saying why) when anything fails.
  bool start(const std::string& segmentFile, const VethOptions& options = {});
  void stop();

  // The network namespace holding the master-side ends; empty without ownNamespace.
  const std::string& netns() const { return netns_; }
  // Moves the calling thread into that namespace: what it opens from then on, and the threads
  // it starts, see only the namespace's adapters. False when there is none or it cannot.
  bool enterNamespace();
  // Moves the calling thread back to the namespace the process started in.
  void leaveNamespace();
  // The master-side ends of the dead adapters, in the order they are listed.
  const std::vector<std::string>& deadAdapters() const { return deadMaster_; }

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
  bool createDeadPair(int n);
  bool createNamespace();
  bool moveIntoNamespace(const std::string& device);
  bool launch(bool ring);

  std::string masterSide_[2];
  std::string simSide_[2];
  std::string directory_;
  std::string controlPath_;
  std::string error_;
  std::string tag_;  // tells this segment's interfaces from other segments' of the process
  std::string netns_;
  std::vector<std::string> deadMaster_;
  std::vector<std::string> deadSim_;
  bool entered_ = false;
  int pid_ = -1;
  int pairs_ = 0;
};

}  // namespace orvx::testing
