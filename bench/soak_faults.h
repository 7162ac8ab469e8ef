// The faults the soak injects into a running orvx-sim over its control socket: each kind with
// the commands that start it and those that end it.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace orvx::bench {

struct Fault {
  std::string kind;
  std::vector<std::string> start;
  std::vector<std::string> end;  // empty: the fault ends by itself (a power cycle)
};

// Number of fault kinds, and fault `n` of them (round robin) with random parameters: loss of
// 1 to 10 % of the frames or replies, late, delayed and duplicated frames, a power-cycled or
// replaced slave, an AL error, a ring break, an EEPROM stuck busy across a power cycle, a silent
// mailbox. Slaves as in bench/soak.seg.
size_t faultKinds();
Fault makeFault(size_t n, std::mt19937& random);

// One connection to the daemon's control socket; a line out, a line back.
class ControlChannel {
 public:
  ~ControlChannel();
  bool open(const std::string& path);
  // The reply line ("ok ..." or "error ..."); "error no connection" when the socket is gone.
  std::string command(const std::string& line);

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace orvx::bench
