// The cyclic task seen from the wire: the library runs its cycle on orvx0 while this program
// timestamps every process-data frame arriving on the segment's side (orvx0s). Prints the share
// of ticks kept, the period error percentiles relative to the period next to those of a bare
// timer loop at the same priority and period (run right after, the floor), the CPU the library's
// threads used, and how long ORVX_Init took.
//
//   sudo scripts/vsegment.sh up sim/segments/modules.seg
//   sudo build/bench/cycle_jitter [orvx0 orvx0s] [seconds] [period-ms ...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Orvxlib.h"
#include "adapter_number.h"
#include "platform/thread.h"
#include "wire_watch.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// The floor of the period error: a bare clock_nanosleep loop on absolute deadlines, on a thread
// at the priority the library's tick takes, for `seconds`. Returns |period error| of each tick.
std::vector<double> bareTimerErrors(int periodMs, int seconds) {
  std::vector<double> errors;
  std::thread ticking([&] {
    orvx::raiseToRealtimePriority();
    const long period = periodMs * 1000000L;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    auto last = Clock::now();
    for (long tick = 0; tick < seconds * 1000L / periodMs; ++tick) {
      next.tv_nsec += period;
      while (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      const auto now = Clock::now();
      errors.push_back(std::fabs(std::chrono::duration<double, std::micro>(now - last).count() -
                                 period / 1000.0));
      last = now;
    }
  });
  ticking.join();
  return errors;
}

void printErrors(const char* what, const std::vector<double>& errors, int periodMs) {
  const double period = periodMs * 1000.0;
  std::printf(
      "%s |period error| p50 %.1f us (%.2f%% of the period)  p99 %.1f us (%.2f%%)  "
      "max %.1f us (%.2f%%)\n",
      what, percentile(errors, 0.5), 100 * percentile(errors, 0.5) / period,
      percentile(errors, 0.99), 100 * percentile(errors, 0.99) / period, percentile(errors, 1.0),
      100 * percentile(errors, 1.0) / period);
}

// One run of the cyclic task at `periodMs` for `seconds`.
void measure(int adapter, const std::string& simSide, int periodMs, int seconds) {
  int32_t devices = 0;
  const auto initStart = Clock::now();
  if (ORVX_Init(static_cast<uint16_t>(adapter), &devices) != 0) {
    std::printf("ORVX_Init failed\n");
    return;
  }
  const double initMs = std::chrono::duration<double, std::milli>(Clock::now() - initStart).count();
  if (ORVX_StartDeviceOpTask(0, static_cast<uint16_t>(periodMs), 10) != 0) {
    std::printf("the cyclic task did not reach OP\n");
    ORVX_Close();
    return;
  }
  orvx::bench::WireWatch watch;
  const double cpuBefore = orvx::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  if (!watch.start(simSide)) {
    std::printf("cannot watch %s\n", simSide.c_str());
    ORVX_Close();
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpuAfter = orvx::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  ORVX_StopDeviceOpTask(0);
  const std::vector<double> arrivals = watch.stop();
  ORVX_Close();
  // The frames of one cycle leave together; a new cycle starts after a gap of half a period.
  std::vector<double> starts;
  for (double t : arrivals) {
    if (starts.empty() || t - starts.back() > periodMs * 500.0) starts.push_back(t);
  }
  std::vector<double> errors;
  for (size_t i = 1; i < starts.size(); ++i) {
    errors.push_back(std::fabs(starts[i] - starts[i - 1] - periodMs * 1000.0));
  }
  const double libraryCpu = cpuAfter - cpuBefore - watch.cpu();
  const double expected = seconds * 1000.0 / periodMs;
  std::printf(
      "period %2d ms: %zu cycles in %d s, %.2f%% of the ticks (%d devices, ORVX_Init "
      "%.0f ms)\n",
      periodMs, starts.size(), seconds, 100.0 * static_cast<double>(starts.size()) / expected,
      devices, initMs);
  printErrors("  cycle on the wire", errors, periodMs);
  const std::vector<double> bare = bareTimerErrors(periodMs, seconds);
  printErrors("  bare timer loop  ", bare, periodMs);
  std::printf("  p99 period error, cycle / bare timer: %.2f\n",
              percentile(errors, 0.99) / std::max(1.0, percentile(bare, 0.99)));
  std::printf("  CPU of the library's threads: %.1f%% of one core\n", 100 * libraryCpu / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string master = argc > 1 ? argv[1] : "orvx0";
  const std::string sim = argc > 2 ? argv[2] : "orvx0s";
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 30;
  std::vector<int> periods;
  for (int i = 4; i < argc; ++i) periods.push_back(std::atoi(argv[i]));
  if (periods.empty()) periods = {1, 10};
  const int adapter = orvx::bench::adapterNumber(master);
  if (adapter < 0) {
    std::fprintf(stderr, "cycle_jitter: no adapter %s (root? segment up?)\n", master.c_str());
    return 1;
  }
  for (int period : periods) measure(adapter, sim, period, seconds);
  return 0;
}
