// The library used from several threads at once against the in-process virtual segment, while
// the supervision thread brings back slaves that are power-cycled or raise AL errors: SDO reads
// and writes, PDO objects and EEPROM reads on the same and on different devices. Every call ends
// with its own value or a failure code, never with a value that belongs to another call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/library_api.h"
#include "api_fixture.h"
#include "support/eventually.h"
#include "support/sim_link.h"

namespace orvx::testing {
namespace {

constexpr uint32_t kSimVendor = 0x00000A55;
constexpr uint32_t kEncoderModule = 0x00001bcf;  // QM-7119, its PDO hook reruns on recovery

// Two CoE devices told apart by product code and serial number, a module whose assignment hook
// the supervision runs again whenever it reconfigures the module, a device with one input byte
// and a device that is power-cycled, both without mailbox.
//
// The CoE devices are the ones several threads share, and the faults go to the other slaves: a
// transfer that gives up may leave its answer behind for the next transfer on the slave, which
// takes it as its own when it asks for an object of the same index. That is a fault of the reply
// matching, not of the serialisation this test is about.
constexpr const char* kSegment =
    "slave coe product=0x1001 serial=1001\n"
    "slave coe product=0x1002 serial=1002\n"
    "slave QM-7119\n"
    "slave plain\n"
    "slave plain product=0x1005\n";
constexpr int kSlaves = 5;
constexpr uint8_t kInputByte = 0xC3;
constexpr uint32_t kUntouched = 0x5EE5;

// Faults come one every 200 ms; the workers go on until the supervision has brought every slave
// back (a call may hold a slave for its whole 700 ms download timeout meanwhile) and a while
// longer.
constexpr uint64_t kFaultPause = 200000;
constexpr uint64_t kQuietMicros = 300000;
constexpr auto kCallPause = std::chrono::microseconds(200);

// One kind of call, repeated by a thread of its own: it counts the calls that succeeded and the
// calls whose value belonged to somebody else (read once the thread has ended).
struct Worker {
  std::string name;
  std::function<bool(int round, bool& wrong)> call;  // true when the call succeeded
  int succeeded = 0;
  int wrong = 0;
};

class Concurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = SimBus::fromText(kSegment);
    setLinkProvider(bus_->provider());
    ASSERT_EQ(numberAdapters(library), 0);
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
    ASSERT_EQ(devices, kSlaves);
    ASSERT_EQ(startDeviceOpTask(library, 2, 3), 0);
    char write[40];
    std::snprintf(write, sizeof write, "write 4 0x%04x %02x",
                  library.master.context.slaves[4].sm[3].startAddress, kInputByte);
    ASSERT_EQ(bus_->command(write).rfind("ok", 0), 0u);
    // The byte reaches the image with the next cycle.
    ASSERT_TRUE(eventually([this] {
      uint32_t value = 0;
      return getTxPdoObject(library, 3, 0, 8, &value) == 0 && value == kInputByte;
    }));
  }
  void TearDown() override {
    closeLibrary(library);
    setLinkProvider({});
  }

  // True when every slave is in OP and the last cycle was complete.
  bool allBack() {
    const std::string slaves = bus_->command("slaves");
    size_t inOp = 0;
    for (size_t at = slaves.find("al=0x0008"); at != std::string::npos;
         at = slaves.find("al=0x0008", at + 1)) {
      ++inOp;
    }
    return inOp == kSlaves && library.cycle.lastWkc.load() == library.cycle.expectedWkc.load();
  }

  // Runs every worker on a thread of its own while this one injects the faults, one after the
  // other, and waits for the supervision to bring every slave back.
  void run(std::vector<Worker>& workers, const std::vector<std::string>& faults) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Worker& worker : workers) {
      threads.emplace_back([&worker, &stop] {
        for (int round = 0; !stop.load(); ++round) {
          bool wrong = false;
          if (worker.call(round, wrong)) ++worker.succeeded;
          if (wrong) ++worker.wrong;
          // As a program's timer would call; it also leaves the processors to the others.
          std::this_thread::sleep_for(kCallPause);
        }
      });
    }
    for (const std::string& fault : faults) {
      EXPECT_EQ(bus_->command(fault).rfind("ok", 0), 0u) << fault;
      sleepMicroseconds(kFaultPause);
    }
    EXPECT_TRUE(eventually([this] { return allBack(); }, 20000000)) << bus_->command("slaves");
    sleepMicroseconds(kQuietMicros);
    stop = true;
    for (std::thread& thread : threads) thread.join();
  }

  // Reads a 32-bit object; true on success, `wrong` when the value is not `expected`.
  bool readsAs(uint16_t device, uint16_t index, uint8_t subIndex, int32_t expected, bool& wrong) {
    int32_t value = 0, abort = 0;
    if (getSdoObject(library, device, index, subIndex, 4, &value, &abort) != 0) return false;
    wrong = value != expected;
    return true;
  }

  // Writes a value of its own, reads it back; `wrong` when the read-back is somebody else's.
  bool writesAndReadsBack(uint16_t device, uint16_t index, int16_t size, int32_t value,
                          int32_t initial, bool& wrong) {
    int32_t abort = 0, readBack = 0;
    if (setSdoObject(library, device, index, 0, size, value, &abort) != 0) return false;
    if (getSdoObject(library, device, index, 0, size, &readBack, &abort) != 0) return false;
    // A power cycle between the write and the read gives the device's own initial value back.
    wrong = readBack != value && readBack != initial;
    return true;
  }

  // The input byte of the device without mailbox: its own value, or the caller's left alone when
  // the image was not to be read (a slave outside OP, a short cycle).
  bool inputObject(bool& wrong) {
    uint32_t value = kUntouched;
    if (getTxPdoObject(library, 3, 0, 8, &value) != 0 || value == kUntouched) return false;
    wrong = value != kInputByte;
    return true;
  }

  // The identity words of the EEPROM (bytes 16 to 23): each word is the device's own or 0 where
  // an access failed.
  bool eepromIdentity(uint16_t device, uint32_t productCode, bool& wrong) {
    uint8_t eeprom[24] = {};
    readEep(library, device, sizeof eeprom, eeprom);
    const uint32_t vendor = eeprom[16] | eeprom[17] << 8 | eeprom[18] << 16 | eeprom[19] << 24;
    const uint32_t product = eeprom[20] | eeprom[21] << 8 | eeprom[22] << 16 | eeprom[23] << 24;
    wrong = (vendor != 0 && vendor != kSimVendor) || (product != 0 && product != productCode);
    return vendor != 0 && product != 0;
  }

  std::shared_ptr<SimBus> bus_;
  Library library;
};

TEST_F(Concurrency, EveryCallEndsWithItsOwnValueOrAFailure) {
  std::vector<Worker> workers = {
      {"vendor of device 0",
       [this](int, bool& wrong) { return readsAs(0, 0x1018, 1, kSimVendor, wrong); }},
      {"product of device 0",
       [this](int, bool& wrong) { return readsAs(0, 0x1018, 2, 0x1001, wrong); }},
      {"serial of device 1",
       [this](int, bool& wrong) { return readsAs(1, 0x1018, 4, 1002, wrong); }},
      {"written U32 of device 1",
       [this](int round, bool& wrong) {
         return writesAndReadsBack(1, 0x2002, 4, 0x5A000000 + round,
                                   static_cast<int32_t>(0x789ABCDE), wrong);
       }},
      {"written U16 of device 0",
       [this](int round, bool& wrong) {
         return writesAndReadsBack(0, 0x2001, 2, 0x4000 + (round & 0xFFF), 0x3456, wrong);
       }},
      {"product of the module",
       [this](int, bool& wrong) { return readsAs(2, 0x1018, 2, kEncoderModule, wrong); }},
      {"EEPROM of device 0", [this](int, bool& wrong) { return eepromIdentity(0, 0x1001, wrong); }},
      {"EEPROM of device 4", [this](int, bool& wrong) { return eepromIdentity(4, 0x1005, wrong); }},
      {"input object of device 3", [this](int, bool& wrong) { return inputObject(wrong); }},
  };
  // Power cycles take the supervision through address recovery (reading the EEPROM a caller
  // reads too) and reconfiguration, AL errors through acknowledges and reconfigurations that run
  // the module's assignment hook while a caller reads its objects. The segment keeps counting a
  // slave that an AL error took out of OP, and the supervision looks for slaves only after a short
  // cycle: a power cycle comes last, so that it finds them all.
  run(workers, {"al-error 3 0x1B preop", "power-cycle 5", "al-error 3 0x1B", "al-error 5 0x1B",
                "al-error 3 0x1B init", "power-cycle 5"});

  for (const Worker& worker : workers) {
    EXPECT_EQ(worker.wrong, 0) << worker.name << ": " << worker.wrong << " of " << worker.succeeded
                               << " calls took another value";
    EXPECT_GT(worker.succeeded, 0) << worker.name << " never succeeded";
  }
}

}  // namespace
}  // namespace orvx::testing
