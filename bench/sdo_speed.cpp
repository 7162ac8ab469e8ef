// SDO transfers through the master over veth to orvx-sim: an expedited upload measured in
// datagram round trips (frames counted, and its time against a datagram round trip of the same
// run), and the throughput of segmented uploads and downloads of a 64 KiB object.
//
//   sudo scripts/vsegment.sh up <segment with one "slave coe">
//   sudo build/bench/sdo_speed [orvx0] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "counting_link.h"
#include "master/coe_sdo.h"
#include "master/datagram_services.h"
#include "master/master_context.h"
#include "master/master_timing.h"
#include "master/port.h"
#include "master/scan.h"
#include "master/state.h"

using namespace orvx;

namespace {

using Clock = std::chrono::steady_clock;
// The object both segmented transfers use, at subindex 0; its 65536 bytes exceed any mailbox, so
// the transfers go in segments, and the 64e6 in the KiB/s figures below assumes this size of 64
// KiB.
constexpr uint16_t kDomain = 0x2005;
constexpr int kDomainSize = 65536;

double micros(Clock::time_point since) {
  return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

// Takes the samples by value so sorting leaves the caller's vector alone; an even count yields the
// upper middle element (4 samples give index 2), and no samples give 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

template <class F>
double medianOf(int rounds, F&& operation) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    // Only operations that report success are timed, so failed rounds leave the median; if every
    // round fails the result is 0.
    if (operation()) samples.push_back(micros(start));
  }
  return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string adapter = argc > 1 ? argv[1] : "orvx0";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 500;
  bench::TrafficCount count;
  setLinkProvider(bench::countingProvider(pcapLinkProvider(), count));
  auto port = std::make_unique<NetPort>();
  auto context = std::make_unique<MasterContext>();
  context->port = port.get();
  // Order matters: the scan needs an open port, and slave 1 must answer in PRE-OP before any
  // mailbox transfer is tried.
  if (openPort(*port, adapter.c_str(), false) != 1 || configInit(*context, false) < 1 ||
      stateCheck(*context, 1, ecat::al::kPreOp, timeoutState) != ecat::al::kPreOp) {
    std::fprintf(stderr, "sdo_speed: no mailbox slave in PRE-OP on %s\n", adapter.c_str());
    return 1;
  }
  // Baseline for the later ratios: one FPRD of the AL status register of the slave at 0x1001, so a
  // datagram round trip is measured under the same conditions as the uploads.
  const double roundTrip =
      medianOf(rounds, [&] { return fprdw(*port, 0x1001, ecat::reg::kAlStatus, 100000) != 0; });
  // Zeroed after the round-trip loop so the frame count below holds only frames of the expedited
  // uploads.
  count.reset();
  const double expedited = medianOf(rounds, [&] {
    uint8_t value[4];
    int size = sizeof value;
    return sdoRead(*context, 1, 0x2002, 0, false, size, value, 700000) > 0;
  });
  // Divided by all rounds, not by successful ones: 500 rounds that sent 1000 frames give 2.00.
  const double framesPerUpload = static_cast<double>(count.frames) / rounds;
  std::vector<uint8_t> buffer(kDomainSize);
  // At least three segmented transfers; 500 rounds give 5.
  const int transfers = std::max(3, rounds / 100);
  const double upload = medianOf(transfers, [&] {
    int size = kDomainSize;
    return sdoRead(*context, 1, kDomain, 0, false, size, buffer.data(), 2000000) > 0 &&
           size == kDomainSize;
  });
  const double download = medianOf(transfers, [&] {
    return sdoWrite(*context, 1, kDomain, 0, false, kDomainSize, buffer.data(), 2000000) > 0;
  });
  // Slave 1 is the same slave the transfers address.
  const int mailbox = context->slaves[1].mailboxLength;
  std::printf("datagram round trip (FPRD): median %.1f us\n", roundTrip);
  std::printf(
      "expedited upload: %.2f frames (round trips) each; median %.1f us = %.1f datagram "
      "round trips of time\n",
      framesPerUpload, expedited, expedited / roundTrip);
  // Segments are estimated as 65536 / (mailbox - 9): a 128-byte mailbox gives about 550.7, so a
  // 55000 us upload reads as about 99.9 us per segment and 64e6 / 55000 ≈ 1164 KiB/s.
  std::printf(
      "64 KiB segmented upload (mailbox %d bytes): %.1f ms, %.0f KiB/s, %.1f us per "
      "segment = %.1f round trips\n",
      mailbox, upload / 1000, 64e6 / upload, upload / (kDomainSize / (mailbox - 9.0)),
      upload / (kDomainSize / (mailbox - 9.0)) / roundTrip);
  std::printf("64 KiB segmented download: %.1f ms, %.0f KiB/s\n", download / 1000, 64e6 / download);
  closePort(*port);
  return 0;
}
