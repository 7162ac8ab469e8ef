// What the virtual segment's model costs per frame: process-data cycles run in-process (the
// master's port plugged straight into the segment, as in the daemon but without sockets) on a
// segment file taken to OP, timing only the segment's work on each frame (in CPU time, which a
// loaded machine does not inflate). Prints the frames per
// second the model sustains and the share of a core a 1 ms cycle takes from the daemon.
//
//   build/bench/segment_rate SEGMENT-FILE [seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "counting_link.h"
#include "mapped_segment.h"
#include "support/sim_link.h"

using namespace orvx;

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: segment_rate SEGMENT-FILE [seconds]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
  auto bus = testing::SimBus::fromText(readFile(argv[1]));
  bench::TrafficCount count;
  setLinkProvider(bench::countingProvider(bus->provider(), count));
  bench::MappedSegment m;
  if (!bench::mapSegment(testing::SimBus::kPrimaryName, m, "segment_rate")) return 1;
  count.reset();
  int cycles = 0;
  int shortCycles = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (!m.cycle()) ++shortCycles;
    ++cycles;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double segmentSeconds = static_cast<double>(count.sendCpuNs) / 1e9;
  const double frames = static_cast<double>(count.frames);
  bench::releaseSegment(m);
  std::printf("%s: %zu slaves, image %u bytes in %d frame(s)\n", argv[1],
              bus->withSegment([](sim::Segment& s) { return s.slaveCount(); }), m.imageBytes,
              m.frames());
  std::printf(
      "  %.0f frames/s through the segment model (%.1f us per frame); %.0f cycles/s "
      "in-process with the master; a 1 ms cycle takes %.1f%% of a core in the model; "
      "%d short cycles of %d\n",
      frames / segmentSeconds, 1e6 * segmentSeconds / frames, cycles / wall,
      100.0 * segmentSeconds / frames * m.frames() * 1000.0, shortCycles, cycles);
  return 0;
}
