// A device's memory over veth to orvx-sim, through the exported functions: reading and writing
// the 2048 bytes of an EEPROM image (time and datagrams; the write reads every word back), and
// the firmware download's throughput between the first and the last acknowledge, next to the
// 64 KiB segmented SDO download through the same mailbox in the same run.
//
//   sudo scripts/vsegment.sh up <segment with one "slave coe mbx=512">
//   sudo build/bench/memory_speed [orvx0] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Orvxlib.h"
#include "adapter_number.h"
#include "counting_link.h"
#include "master/coe_sdo.h"
#include "master/ethercat_protocol.h"
#include "master/master_context.h"
#include "master/port.h"
#include "master/scan.h"
#include "master/state.h"

using namespace orvx;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kImageBytes = 2048;
constexpr int kSdoBytes = 65536;
constexpr uint16_t kDomain = 0x2005;
constexpr size_t kFirmwareBytes = 204800;  // the largest file a download sends

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Seconds of a 64 KiB download into the slave's domain object, by the master directly; 0 when
// it failed.
double sdoDownloadSeconds(const std::string& adapter, int rounds) {
  auto port = std::make_unique<NetPort>();
  auto context = std::make_unique<MasterContext>();
  context->port = port.get();
  std::vector<double> samples;
  if (openPort(*port, adapter.c_str(), false) == 1 && configInit(*context, false) >= 1 &&
      stateCheck(*context, 1, ecat::al::kPreOp, 2000000) == ecat::al::kPreOp) {
    const std::vector<uint8_t> data(kSdoBytes, 0x5A);
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      if (sdoWrite(*context, 1, kDomain, 0, false, kSdoBytes, data.data(), 2000000) > 0) {
        samples.push_back(secondsSince(start));
      }
    }
  }
  closePort(*port);
  return median(samples);
}

struct Figure {
  double seconds = 0;
  double datagrams = 0;
};

// Median time and datagrams of `operation` (which returns an ORVX code) over `rounds` runs.
template <class F>
Figure measure(bench::TrafficCount& count, int rounds, F&& operation) {
  std::vector<double> seconds, datagrams;
  for (int i = 0; i < rounds; ++i) {
    count.reset();
    const auto start = Clock::now();
    if (operation() != 0) continue;
    seconds.push_back(secondsSince(start));
    datagrams.push_back(static_cast<double>(count.datagrams));
  }
  return {median(seconds), median(datagrams)};
}

bool eepromFigures(int adapter, bench::TrafficCount& count, int rounds) {
  int32_t devices = 0;
  if (ORVX_Init(static_cast<uint16_t>(adapter), &devices) != 0 || devices < 1) return false;
  std::vector<uint8_t> image(kImageBytes);
  const Figure read =
      measure(count, rounds, [&] { return ORVX_ReadEEP(0, kImageBytes, image.data()); });
  // The image goes back unchanged, so the device keeps its EEPROM.
  std::vector<uint16_t> words(kImageBytes / 2);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
  }
  const Figure write =
      measure(count, rounds, [&] { return ORVX_WriteEEP(0, kImageBytes, words.data()); });
  ORVX_Close();
  if (read.seconds <= 0 || write.seconds <= 0) return false;
  std::printf("EEPROM read of %d bytes:  %8.1f ms  %6.0f datagrams\n", kImageBytes,
              read.seconds * 1000, read.datagrams);
  std::printf("EEPROM write of %d bytes: %8.1f ms  %6.0f datagrams (every word read back)\n",
              kImageBytes, write.seconds * 1000, write.datagrams);
  return true;
}

// The acknowledges of one download: when the first and the last came, and how many bytes
// lay between them.
struct Acknowledges {
  Clock::time_point first, last;
  uint32_t firstDone = 0, lastDone = 0;
  bool seen = false;
};

void onAcknowledge(uint32_t done, uint32_t /*total*/, void* user) {
  auto& acks = *static_cast<Acknowledges*>(user);
  acks.last = Clock::now();
  acks.lastDone = done;
  if (!acks.seen) acks.first = acks.last, acks.firstDone = done, acks.seen = true;
}

std::string firmwareFile() {
  std::string path = "/tmp/orvx-bench-fw-" + std::to_string(getpid()) + ".efw";
  std::string content = "VERSION=BENCH\n";
  content.resize(kFirmwareBytes, '\xA5');
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  return path;
}

// Bytes per second of the transfer and seconds of the whole update, medians; 0 when one failed.
std::pair<double, double> firmwareFigures(int adapter, int rounds) {
  const std::string path = firmwareFile();
  std::vector<double> rates, totals;
  for (int i = 0; i < rounds; ++i) {
    Acknowledges acks;
    ORVX_SetFWProgressCallback(&onAcknowledge, &acks);
    const auto start = Clock::now();
    const int16_t code = ORVX_FWUpdate(static_cast<uint16_t>(adapter), 0, path.c_str());
    ORVX_SetFWProgressCallback(nullptr, nullptr);
    const double transfer = std::chrono::duration<double>(acks.last - acks.first).count();
    if (code != 0 || transfer <= 0) continue;
    totals.push_back(secondsSince(start));
    rates.push_back((acks.lastDone - acks.firstDone) / transfer);
  }
  std::remove(path.c_str());
  return {median(rates), median(totals)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "orvx0";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  bench::TrafficCount count;
  setLinkProvider(bench::countingProvider(pcapLinkProvider(), count));
  const int adapter = bench::adapterNumber(name);
  const double sdo = adapter < 0 ? 0 : sdoDownloadSeconds(name, rounds);
  if (sdo <= 0 || !eepromFigures(adapter, count, rounds)) {
    std::fprintf(stderr, "memory_speed: no mailbox device with a domain object on %s\n",
                 name.c_str());
    return 1;
  }
  const auto [rate, total] = firmwareFigures(adapter, rounds);
  if (rate <= 0) {
    std::fprintf(stderr, "memory_speed: the firmware download failed on %s\n", name.c_str());
    return 1;
  }
  const double sdoRate = kSdoBytes / sdo;
  std::printf("64 KiB segmented SDO download: %8.1f ms  %9.0f bytes/s\n", sdo * 1000, sdoRate);
  std::printf(
      "firmware download of %zu bytes: %8.1f ms in all, transfer %9.0f bytes/s = %.2f x "
      "the SDO download\n",
      kFirmwareBytes, total * 1000, rate, rate / sdoRate);
  return 0;
}
