// Endurance: the library in OP at 1 ms against orvx-sim on a ring with redundancy, while three
// threads call the API (digital I/O, PDO objects, SDOs) and faults are injected one after the
// other over the daemon's control socket. Reports the faults by kind and whether the outputs
// resumed after each, the calls made and the longest, the ticks lost and the resident memory at
// start and end. Exit code 0 when every fault was recovered from and no call hung.
//
//   bench/soak.sh [seconds]     (brings the segment up; see there)
//   build/bench/soak PRIMARY SECONDARY SIM-SIDE CONTROL-SOCKET SECONDS
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "Orvxlib.h"
#include "adapter_number.h"
#include "soak_faults.h"
#include "wire_watch.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvx::bench::ControlChannel;
using orvx::bench::Fault;

constexpr auto kFaultTime = std::chrono::seconds(2);
constexpr auto kResumeLimit = std::chrono::seconds(20);
constexpr auto kPause = std::chrono::milliseconds(500);
constexpr auto kHang = std::chrono::seconds(30);
constexpr uint32_t kIoDevice = 0;
constexpr uint16_t kCoeDevice = 1;
constexpr uint32_t kPlainDevice = 2;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One API-calling thread: how often it called, how often a call failed, the longest call and
// when the call in progress started (for hang detection).
struct Caller {
  explicit Caller(const char* what) : name(what) {}
  const char* name;
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> failures{0};
  std::atomic<int64_t> longestUs{0};
  std::atomic<int64_t> callStartedUs{-1};
  std::thread thread;

  template <class F>
  void call(Clock::time_point origin, F&& api) {
    const auto start = Clock::now();
    callStartedUs = std::chrono::duration_cast<std::chrono::microseconds>(start - origin).count();
    const int16_t result = api();
    const int64_t took =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    callStartedUs = -1;
    calls++;
    if (result != 0) failures++;
    int64_t longest = longestUs.load();
    while (took > longest && !longestUs.compare_exchange_weak(longest, took)) {
    }
  }
};

struct Soak {
  Clock::time_point origin = Clock::now();
  std::atomic<bool> running{true};
  Caller io{"I/O (WriteDO, ReadDI)"};
  Caller pdo{"PDO objects (SetRx, GetTx)"};
  Caller sdo{"SDO (GetSdoData, SetSdoData)"};

  // The output pattern the I/O thread writes: it changes every 200 ms.
  uint8_t pattern() const {
    return static_cast<uint8_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count() / 200);
  }

  void startCallers() {
    io.thread = std::thread([this] {
      while (running) {
        io.call(origin, [&] { return ORVX_WriteDO(kIoDevice, 0, pattern()); });
        uint8_t in = 0;
        io.call(origin, [&] { return ORVX_ReadDI(kIoDevice, 0, &in); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    pdo.thread = std::thread([this] {
      for (uint32_t n = 0; running; ++n) {
        pdo.call(origin, [&] { return ORVX_SetRxPDOObject(kPlainDevice, 0, 8, n); });
        uint32_t value = 0;
        pdo.call(origin, [&] { return ORVX_GetTxPDOObject(kPlainDevice, 0, 8, &value); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    sdo.thread = std::thread([this] {
      for (int32_t n = 0; running; ++n) {
        sdo.call(origin, [&] { return ORVX_SetSdoData(kCoeDevice, 0x2002, 0, n); });
        int32_t value = 0;
        sdo.call(origin, [&] { return ORVX_GetSdoData(kCoeDevice, 0x2002, 0, &value); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }

  void stopCallers() {
    running = false;
    for (Caller* c : {&io, &pdo, &sdo}) c->thread.join();
  }

  // A call that has been running longer than kHang: the soak has found a hang.
  const Caller* hung() const {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
    for (const Caller* c : {&io, &pdo, &sdo}) {
      const int64_t started = c->callStartedUs.load();
      if (started >= 0 && now - started > std::chrono::microseconds(kHang).count()) return c;
    }
    return nullptr;
  }
};

// Outputs have resumed when the segment is in OP and the digital module shows the pattern the
// I/O thread writes now.
bool outputsResumed(const Soak& soak, ControlChannel& control) {
  int32_t responding = 0, count = 0, state = 0, wkc = 0;
  if (ORVX_GetMasterState(&responding, &count, &state, &wkc) != 0 || state != 8) return false;
  const uint8_t before = soak.pattern();
  const std::string reply = control.command("get-do 1");
  const uint8_t after = soak.pattern();
  constexpr const char* kPrefix = "ok do=";
  if (reply.rfind(kPrefix, 0) != 0) return false;
  const auto shown = std::strtoul(reply.c_str() + std::strlen(kPrefix), nullptr, 16);
  return shown == before || shown == after;
}

struct KindReport {
  int injected = 0;
  int resumed = 0;
  double longestResumeS = 0;
};

// Starts the fault, lets it act, ends it and waits for the outputs. Returns the seconds until
// they resumed, or a negative number when they did not within kResumeLimit.
double runFault(Soak& soak, ControlChannel& control, const Fault& fault) {
  for (const std::string& line : fault.start) {
    const std::string reply = control.command(line);
    if (reply.rfind("ok", 0) != 0) std::printf("  '%s': %s\n", line.c_str(), reply.c_str());
  }
  std::this_thread::sleep_for(kFaultTime);
  for (const std::string& line : fault.end) control.command(line);
  const auto ended = Clock::now();
  while (Clock::now() - ended < kResumeLimit) {
    if (outputsResumed(soak, control)) return secondsSince(ended);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool startLibrary(const std::string& primary, const std::string& secondary) {
  const int first = orvx::bench::adapterNumber(primary);
  const int second = orvx::bench::adapterNumber(secondary);
  int32_t devices = 0;
  if (first < 0 || second < 0) return false;
  return ORVX_SetRedundantAdapter(static_cast<uint16_t>(second)) == 0 &&
         ORVX_Init(static_cast<uint16_t>(first), &devices) == 0 && devices == 4 &&
         ORVX_StartDeviceOpTask(0, 1, 10) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: soak PRIMARY SECONDARY SIM-SIDE CONTROL-SOCKET SECONDS\n");
    return 2;
  }
  const double seconds = std::atof(argv[5]);
  ControlChannel control;
  if (!control.open(argv[4]) || control.command("wire 1 on").rfind("ok", 0) != 0) {
    std::fprintf(stderr, "soak: no daemon on %s\n", argv[4]);
    return 1;
  }
  if (!startLibrary(argv[1], argv[2])) {
    std::fprintf(stderr, "soak: the library did not reach OP on %s + %s\n", argv[1], argv[2]);
    return 1;
  }
  orvx::bench::WireWatch watch(false);
  watch.start(argv[3]);
  Soak soak;
  const long rssStart = residentKiB();
  soak.startCallers();
  std::mt19937 random(12345);
  std::map<std::string, KindReport> kinds;
  int unrecovered = 0;
  const Caller* hung = nullptr;
  for (size_t n = 0; secondsSince(soak.origin) < seconds && !hung; ++n) {
    const Fault fault = orvx::bench::makeFault(n, random);
    const double resumedAfter = runFault(soak, control, fault);
    KindReport& report = kinds[fault.kind];
    report.injected++;
    if (resumedAfter >= 0) {
      report.resumed++;
      report.longestResumeS = std::max(report.longestResumeS, resumedAfter);
    } else {
      ++unrecovered;
      std::printf("  outputs did not resume after '%s' (%s)\n", fault.kind.c_str(),
                  fault.start.front().c_str());
    }
    std::this_thread::sleep_for(kPause);
    hung = soak.hung();
  }
  if (hung) {
    std::printf("HANG: a call of the %s thread has not returned for %lld s\n", hung->name,
                static_cast<long long>(kHang.count()));
    std::fflush(stdout);
    _exit(1);
  }
  const double elapsed = secondsSince(soak.origin);
  const uint64_t ticks = watch.cycles();
  soak.stopCallers();
  const long rssEnd = residentKiB();
  watch.stop();
  ORVX_Close();

  std::printf("soak of %.0f s at 1 ms, ring with redundancy:\n", elapsed);
  for (const auto& [kind, r] : kinds) {
    std::printf("  %-20s injected %3d, outputs resumed %3d (longest %.2f s)\n", kind.c_str(),
                r.injected, r.resumed, r.longestResumeS);
  }
  for (const Caller* c : {&soak.io, &soak.pdo, &soak.sdo}) {
    std::printf("  %-30s calls %8llu, not 0 %7llu, longest %.1f ms\n", c->name,
                static_cast<unsigned long long>(c->calls.load()),
                static_cast<unsigned long long>(c->failures.load()), c->longestUs.load() / 1000.0);
  }
  const double expected = elapsed * 1000.0;
  std::printf("  ticks on the wire %llu of %.0f: %.0f lost (%.2f%%)\n",
              static_cast<unsigned long long>(ticks), expected,
              std::max(0.0, expected - static_cast<double>(ticks)),
              100.0 * std::max(0.0, expected - static_cast<double>(ticks)) / expected);
  std::printf("  resident memory %ld KiB at start, %ld KiB at end (%+ld KiB)\n", rssStart, rssEnd,
              rssEnd - rssStart);
  std::printf("  faults without resumed outputs: %d; no crash, no hang\n", unrecovered);
  return unrecovered == 0 ? 0 : 1;
}
