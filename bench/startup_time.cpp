// Start-up as a user meets it: ORVX_Init and ORVX_StartDeviceOpTask to OP on a running segment
// over veth, split by phase (scan, mapping, SAFE-OP polls; SAFE-OP check, OP polls, the EEPROM
// check for SYNC0). Run against a segment with realistic EEPROM timing (orvx-sim's default).
//
//   sudo scripts/vsegment.sh up SEGMENT && sudo build/bench/startup_time [orvx0] [period-ms]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Orvxlib.h"
#include "adapter_number.h"
#include "api/library.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ms(uint64_t micros) {
  return static_cast<double>(micros) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string adapterName = argc > 1 ? argv[1] : "orvx0";
  const int period = argc > 2 ? std::atoi(argv[2]) : 1;
  const int adapter = orvx::bench::adapterNumber(adapterName);
  if (adapter < 0) {
    std::fprintf(stderr, "startup_time: no adapter %s (root? segment up?)\n", adapterName.c_str());
    return 1;
  }
  int32_t devices = 0;
  const auto start = Clock::now();
  const int16_t init = ORVX_Init(static_cast<uint16_t>(adapter), &devices);
  const double initMs = millisSince(start);
  const auto opStart = Clock::now();
  const int16_t op = init == 0 ? ORVX_StartDeviceOpTask(0, static_cast<uint16_t>(period), 10) : -1;
  const double opMs = millisSince(opStart);
  const orvx::StartupTimes t = orvx::processLibrary().startup;
  ORVX_Close();
  std::printf(
      "%d devices: ORVX_Init %.0f ms (code %d), ORVX_StartDeviceOpTask %.0f ms (code %d), "
      "together %.0f ms\n",
      devices, initMs, init, opMs, op, initMs + opMs);
  std::printf("  Init:  scan %.0f ms, mapping %.0f ms, SAFE-OP request and polls %.0f ms\n",
              ms(t.scanUs), ms(t.mappingUs), ms(t.safeOpUs));
  std::printf(
      "  Start: SAFE-OP check %.0f ms, OP request and polls %.0f ms, EEPROM check for "
      "SYNC0 %.0f ms\n",
      ms(t.startSafeOpUs), ms(t.opUs), ms(t.sync0Us));
  return init == 0 && op == 0 ? 0 : 1;
}
