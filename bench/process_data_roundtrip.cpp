// One process-data cycle (sendProcessData + receiveProcessData) through the master over veth
// to orvx-sim, against the floor of the same pair for the same frames: the better of a blocking
// and a spinning bare AF_PACKET ping-pong, measured in the same run. The image size is the
// segment's: run once per segment file.
//
//   sudo scripts/vsegment.sh up SEGMENT
//   sudo build/bench/process_data_roundtrip [orvx0 orvx0s] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapped_segment.h"
#include "raw_pingpong.h"

using namespace orvx;

namespace {

// Ethernet header, EtherCAT header, datagram header and working counter.
constexpr size_t kFrameOverhead = 14 + 2 + 10 + 2;

}  // namespace

int main(int argc, char** argv) {
  const std::string master = argc > 1 ? argv[1] : "orvx0";
  const std::string sim = argc > 2 ? argv[2] : "orvx0s";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5000;
  bench::MappedSegment m;
  if (!bench::mapSegment(master, m, "process_data_roundtrip")) return 1;
  std::vector<double> cycles;
  int shortCycles = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool complete = m.cycle();
    const auto end = std::chrono::steady_clock::now();
    if (!complete) {
      ++shortCycles;
      continue;
    }
    cycles.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  bench::releaseSegment(m);

  const int frames = m.frames();
  // The floor sends the same number of frames of the same size: header, one datagram with its
  // share of the image, working counter.
  const bench::PingShape shape{kFrameOverhead + (m.imageBytes + frames - 1) / frames, frames};
  const bench::Floor floor = bench::measureFloor(master, sim, rounds, shape);
  if (cycles.empty() || !floor.valid()) {
    std::fprintf(stderr, "process_data_roundtrip: no complete cycle or no floor\n");
    return 1;
  }
  const bench::Summary c = bench::summarize(cycles);
  const bench::Summary& f = floor.better();
  std::printf("image %6u bytes in %d frame(s) of %zu bytes:\n", m.imageBytes, frames,
              shape.frameLength);
  bench::printFloor(floor, "  same frames");
  std::printf(
      "  cycle median %.1f us, p99 %.1f us -> ratio to the better floor %.2f (p99 %.2f); "
      "%d short cycles of %d\n",
      c.median, c.p99, c.median / f.median, c.p99 / f.p99, shortCycles, rounds);
  return 0;
}
