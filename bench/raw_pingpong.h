// The floor of a round trip on a veth pair: frames bounced between two AF_PACKET sockets, one on
// each end, with nothing else in the way. Two ways of waiting give two floors: blocking in poll()
// (the kernel wakes the thread, as the daemon is woken) and spinning on non-blocking receives (as
// the master's port does for short waits). Neither is always the faster on a loaded machine, so a
// figure is judged against the better of the two, measured in the same run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvx::bench {

enum class PingMode { kBlocking, kSpinning };

// What one round sends: `frames` frames of `frameLength` bytes each, all sent before the first
// reply is awaited (as a process-data cycle of several frames does).
struct PingShape {
  size_t frameLength = 60;
  int frames = 1;
};

// Bounces `rounds` rounds from `near` to `far` and back; returns each round trip in µs, or an
// empty list when the sockets could not be opened (not root, no such interface).
std::vector<double> rawPingPong(const std::string& near, const std::string& far, int rounds,
                                PingMode mode, PingShape shape = {});

// Median, 99th percentile and maximum of a list of samples (the list is sorted in place).
struct Summary {
  double median = 0;
  double p99 = 0;
  double max = 0;
  size_t count = 0;
};
Summary summarize(std::vector<double>& samples);

// Both floors of one shape, and the better (lower median) of them.
struct Floor {
  Summary blocking;
  Summary spinning;
  bool valid() const { return blocking.count > 0 && spinning.count > 0; }
  const Summary& better() const;
  const char* betterName() const;
};
Floor measureFloor(const std::string& near, const std::string& far, int rounds,
                   PingShape shape = {});
// One line with both floors and which one the figures are judged against.
void printFloor(const Floor& floor, const char* label);

}  // namespace orvx::bench
