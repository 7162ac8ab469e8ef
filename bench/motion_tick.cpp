// The cycle tick's cost of the motion axes, over veth: the library's own tick run on this
// thread every 1 ms on the segment up on orvx0, each tick timed. Prints the tick's duration
// (p50, p99) and the share of 1 ms slots in which no tick started (a tick that overran, or the
// thread woke late: a periodic timer drops those ticks). With a baseline file from a run on a
// segment of the same process-image size without axes, it prints the ratios to it.
//
//   sudo build/bench/motion_tick ADAPTER SECONDS --save FILE    (the segment without axes)
//   sudo build/bench/motion_tick ADAPTER SECONDS --ratio FILE... (the segment with axes)
// The drive list (DriveInfo.csv) is read from the working folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Orvxlib.h"
#include "api/cycle_task.h"
#include "api/library.h"
#include "api/library_api.h"

namespace {

using Clock = std::chrono::steady_clock;

// Numbers the library's adapters, as a program does before its Init, and finds `interface`.
int adapterNumber(orvx::Library& library, const std::string& interface) {
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
  if (orvx::getAdapterInfo(library, &count, 0, description) != 0) return -1;
  for (int16_t n = 0; n < count; ++n) {
    if (orvx::getAdapterInfo(library, &count, static_cast<uint16_t>(n), description) != 0) {
      return -1;
    }
    const std::string text(description);
    if (text == interface || text.starts_with(interface + " (")) return n;
  }
  return -1;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

struct Figures {
  double p50 = 0, p99 = 0, lostShare = 0;
  int32_t devices = 0, axes = 0;
};

bool measure(orvx::Library& library, int adapter, int seconds, Figures& f) {
  // Bringing eight slaves to OP at 1 ms on a loaded machine now and then takes a second try.
  int16_t code = -1;
  for (int attempt = 0; attempt < 3 && code != 0; ++attempt) {
    if (attempt > 0) orvx::closeLibrary(library);
    code = orvx::initLibrary(library, static_cast<uint16_t>(adapter), &f.devices);
    if (code == 0) code = orvx::startDeviceOpTask(library, 1, 10);
    if (code != 0) std::fprintf(stderr, "motion_tick: start failed with %d\n", code);
  }
  if (code != 0) return false;
  orvx::stopCycleTimer(library);
  f.axes = library.drives.totalAxes;
  std::vector<double> durations;
  const auto period = std::chrono::milliseconds(1);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  auto next = Clock::now();
  uint64_t slots = 0, lost = 0;
  while (next < end) {
    std::this_thread::sleep_until(next);
    const auto start = Clock::now();
    orvx::cycleTick(library);
    const auto done = Clock::now();
    durations.push_back(std::chrono::duration<double, std::micro>(done - start).count());
    ++slots;
    next += period;
    while (next + period <= done) {  // slots that passed without a tick
      next += period;
      ++slots;
      ++lost;
    }
  }
  f.p50 = percentile(durations, 0.5);
  f.p99 = percentile(durations, 0.99);
  f.lostShare = slots ? static_cast<double>(lost) / static_cast<double>(slots) : 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (std::strcmp(argv[3], "--save") != 0 && std::strcmp(argv[3], "--ratio") != 0)) {
    std::fprintf(stderr, "usage: motion_tick ADAPTER SECONDS --save FILE | --ratio FILE...\n");
    return 2;
  }
  Figures f;
  {
    orvx::Library library;
    const int adapter = adapterNumber(library, argv[1]);
    if (adapter < 0) {
      std::fprintf(stderr, "motion_tick: no adapter %s (root? segment up?)\n", argv[1]);
      return 1;
    }
    const bool measured = measure(library, adapter, std::atoi(argv[2]), f);
    orvx::closeLibrary(library);
    if (!measured) {
      std::fprintf(stderr, "motion_tick: the segment did not reach OP\n");
      return 1;
    }
  }
  std::printf(
      "tick at 1 ms, %d devices, %d CiA 402 axes: p50 %.1f us  p99 %.1f us  lost ticks "
      "%.3f%%\n",
      f.devices, f.axes, f.p50, f.p99, 100 * f.lostShare);
  if (std::strcmp(argv[3], "--save") == 0) {
    std::ofstream(argv[4]) << f.p50 << ' ' << f.p99 << '\n';
    return 0;
  }
  for (int n = 4; n < argc; ++n) {
    double p50 = 0, p99 = 0;
    std::ifstream(argv[n]) >> p50 >> p99;
    if (p50 <= 0 || p99 <= 0) {
      std::fprintf(stderr, "motion_tick: no baseline in %s\n", argv[n]);
      return 1;
    }
    std::printf("  / %s: p50 x%.2f  p99 x%.2f\n", std::filesystem::path(argv[n]).filename().c_str(),
                f.p50 / p50, f.p99 / p99);
  }
  return 0;
}
