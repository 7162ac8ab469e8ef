// The floor of a round trip on a veth pair: one frame bounced between two AF_PACKET sockets,
// one on each end, with nothing else in the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::bench {

// Bounces `rounds` frames from `near` to `far` and back; returns each round trip in µs, or an
// empty list when the sockets could not be opened (not root, no such interface).
std::vector<double> rawPingPong(const std::string& near, const std::string& far, int rounds);

// Median and 99th percentile of a list of samples (the list is sorted in place).
struct Summary {
  double median = 0;
  double p99 = 0;
  double max = 0;
};
Summary summarize(std::vector<double>& samples);

}  // namespace orvx::bench
