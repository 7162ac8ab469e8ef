// Round trip of a 2-byte configured read through the master (libpcap) to orvx-sim on a veth
// pair, against the floor of the same pair: the better of a blocking and a spinning bare
// AF_PACKET ping-pong, measured in the same run.
//
//   sudo scripts/vsegment.sh up && sudo build/bench/port_roundtrip [orvx0 orvx0s] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "master/datagram_services.h"
#include "master/port.h"
#include "raw_pingpong.h"

using namespace orvx;

namespace {

std::vector<double> masterRoundTrips(const std::string& interface, int rounds) {
  std::vector<double> samples;
  NetPort port;
  if (openPort(port, interface.c_str(), false) != 1) return samples;
  apwrw(port, 0, ecat::reg::kStationAddress, 0x1001, 100000);
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t value[2];
    if (fprd(port, 0x1001, ecat::reg::kAlStatus, sizeof value, value, 100000) <= 0) continue;
    samples.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  closePort(port);
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string master = argc > 1 ? argv[1] : "orvx0";
  const std::string sim = argc > 2 ? argv[2] : "orvx0s";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5000;
  const bench::Floor floor = bench::measureFloor(master, sim, rounds);
  std::vector<double> fprd = masterRoundTrips(master, rounds);
  if (!floor.valid() || fprd.empty()) {
    std::fprintf(stderr,
                 "port_roundtrip: needs root and a running segment on %s/%s "
                 "(scripts/vsegment.sh up)\n",
                 master.c_str(), sim.c_str());
    return 1;
  }
  const bench::Summary m = bench::summarize(fprd);
  bench::printFloor(floor, "AF_PACKET ping-pong");
  std::printf("master FPRD 2 bytes via orvx-sim: median %.1f us  p99 %.1f us  (%zu rounds)\n",
              m.median, m.p99, fprd.size());
  std::printf("ratio master/better floor: median %.2f  p99 %.2f\n",
              m.median / floor.better().median, m.p99 / floor.better().p99);
  return 0;
}
