// Watches the process-data frames that reach the segment's side of a veth pair: each frame whose
// first datagram is a logical command, as the master sent it (the daemon's replies going back
// out are not counted).
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace orvx::bench {

// CPU seconds of a clock (CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID).
double cpuSeconds(clockid_t clock);

class WireWatch {
 public:
  // `keepArrivals`: keep each frame's arrival time (µs since start); otherwise only counts, so
  // that an hour's watch holds no memory.
  explicit WireWatch(bool keepArrivals = true) : keepArrivals_(keepArrivals) {}
  ~WireWatch();
  bool start(const std::string& interface);
  // Ends the watch; returns the arrivals kept.
  std::vector<double> stop();
  // Cycles seen so far: frames that came more than `gapUs` after the one before (the frames of
  // one cycle leave together).
  uint64_t cycles() const { return cycles_.load(); }
  // CPU the watch thread used, after stop().
  double cpu() const { return cpu_; }

 private:
  void run();

  bool keepArrivals_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<uint64_t> cycles_{0};
  std::vector<double> arrivals_;
  double cpu_ = 0;
};

}  // namespace orvx::bench
