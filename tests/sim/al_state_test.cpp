// The AL state machine as the master meets it through AL control and AL status: transitions,
// the mailbox and process-data checks with their status codes, error acknowledge, delays, and
// what others can plug into it.
#include <gtest/gtest.h>

#include "sim/al_state.h"
#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Acknowledge in AL control is the same bit as the error flag in AL status, so a request ORed with
// kAck also acknowledges a latched error.
constexpr uint16_t kAck = al::kError;

// A spec that fails to parse is reported, but the configuration is still returned so that the test
// can go on.
SegmentConfig oneSlave(const std::string& spec) {
  SegmentConfig c;
  std::string error;
  EXPECT_TRUE(parseSegmentConfig("slave " + spec, c, error)) << error;
  return c;
}

// Drives a segment of one slave only with datagrams, as a master would; each helper sends a single
// datagram and checks that the slave counted it.
class AlWire {
 public:
  explicit AlWire(const std::string& spec) : segment(oneSlave(spec)) {}

  void request(uint16_t control) {
    std::vector<uint8_t> data(2);
    put16(data.data(), control);
    // Auto-increment position 0 is the only slave, so a working counter of 1 proves that it took
    // the write.
    ASSERT_EQ(single(segment, {kApwr, 0, reg::kAlControl, data}).wkc, 1);
  }
  // AL status and AL status code, read as the master does (6 bytes from 0x0130).
  std::pair<uint16_t, uint16_t> status() {
    const Datagram d = single(segment, {kAprd, 0, reg::kAlStatus, std::vector<uint8_t>(6)});
    // AL status sits at offset 0 of the six bytes and the status code at offset 4; bytes 2 and 3
    // are skipped.
    return {get16(&d.data[0]), get16(&d.data[4])};
  }
  void setSm(int n, uint16_t start, uint16_t length, uint8_t control, bool enable) {
    // Each sync manager has an 8-byte block at kSmBase + 8 * n: start, length, control byte at 4,
    // enable byte at 6.
    std::vector<uint8_t> block(8);
    put16(&block[0], start);
    put16(&block[2], length);
    block[4] = control;
    block[6] = enable ? 1 : 0;
    ASSERT_EQ(single(segment, {kApwr, 0, static_cast<uint16_t>(reg::kSmBase + 8 * n), block}).wkc,
              1);
  }
  // The coe model's layout: mailboxes 0x1000/0x1080 (128 bytes), 2 output and 6 input bytes.
  void mailboxSms() {
    setSm(0, 0x1000, 128, 0x26, true);
    setSm(1, 0x1080, 128, 0x22, true);
  }

  Segment segment;
};

// control is used only by "request"; status and code are what AL status must show after the step's
// action.
struct Step {
  const char* action;  // "request", "mailbox", "outputs", "inputs", "bad-mailbox"
  uint16_t control;
  uint16_t status;
  uint16_t code;
};

// Each step first does its action and then reads AL status, so every row checks the state its own
// action left; the trace names the failing row.
void run(AlWire& wire, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(::testing::Message()
                 << "step " << i << " " << s.action << " 0x" << std::hex << s.control);
    const std::string action = s.action;
    if (action == "mailbox") wire.mailboxSms();
    // Shrinking SM1 to 64 bytes makes the mailbox differ from the model's 128, so the code stays
    // 0x0016 until both sync managers are right.
    if (action == "bad-mailbox") wire.setSm(1, 0x1080, 64, 0x22, true);
    if (action == "outputs") wire.setSm(2, 0x1100, 2, 0x64, true);
    if (action == "inputs") wire.setSm(3, 0x1180, 6, 0x20, true);
    if (action == "request") wire.request(s.control);
    const auto [status, code] = wire.status();
    EXPECT_EQ(status, s.status);
    EXPECT_EQ(code, s.code);
  }
}

// Setting up sync managers never retries a refused transition by itself: the error and its code
// stay latched through the setup rows until a request acknowledged with kAck is made.
TEST(AlStates, MailboxDeviceWalksUpWithItsChecksAndCodes) {
  AlWire wire("coe");
  run(wire, {
                {"request", al::kSafeOp, al::kInit | al::kError, 0x0011},
                {"request", al::kPreOp, al::kInit | al::kError, 0x0011},  // error not yet acked
                {"request", al::kInit | kAck, al::kInit, 0},
                {"request", al::kOp, al::kInit | al::kError, 0x0011},
                {"request", al::kPreOp | kAck, al::kInit | al::kError, 0x0016},  // no mailbox SMs
                {"bad-mailbox", 0, al::kInit | al::kError, 0x0016},
                {"mailbox", 0, al::kInit | al::kError, 0x0016},
                {"request", al::kPreOp | kAck, al::kPreOp, 0},
                {"request", al::kOp, al::kPreOp | al::kError, 0x0011},
                {"request", al::kSafeOp | kAck, al::kPreOp | al::kError, 0x001D},
                {"outputs", 0, al::kPreOp | al::kError, 0x001D},
                {"request", al::kSafeOp | kAck, al::kPreOp | al::kError, 0x001E},
                {"inputs", 0, al::kPreOp | al::kError, 0x001E},
                {"request", al::kSafeOp | kAck, al::kSafeOp, 0},
                {"request", al::kOp, al::kOp, 0},
                {"request", 0x0005, al::kOp | al::kError, 0x0012},
                {"request", al::kBoot, al::kOp | al::kError, 0x0011},  // down, but not to BOOT
                {"request", al::kSafeOp, al::kSafeOp | al::kError, 0x0011},  // down, error kept
                {"request", al::kInit | kAck, al::kInit, 0},
                {"request", al::kBoot, al::kBoot, 0},  // bootstrap mailbox = standard one
                {"request", al::kPreOp, al::kBoot | al::kError, 0x0011},
                {"request", al::kInit | kAck, al::kInit, 0},
            });
}

// Without a mailbox, PRE-OP is reached at once with no checks, but BOOT is refused with its own
// code.
TEST(AlStates, DeviceWithoutMailboxChecksOnlyItsProcessData) {
  AlWire wire("plain");
  run(wire, {
                {"request", al::kBoot, al::kInit | al::kError, 0x0013},
                {"request", al::kPreOp | kAck, al::kPreOp, 0},
                {"request", al::kSafeOp, al::kPreOp | al::kError, 0x001D},
            });
  wire.setSm(2, 0x1000, 2, 0x64, true);  // one byte too long
  run(wire, {{"request", al::kSafeOp | kAck, al::kPreOp | al::kError, 0x001D}});
  wire.setSm(2, 0x1000, 1, 0x64, true);
  wire.setSm(3, 0x1080, 1, 0x24, true);  // the master would write inputs: wrong direction
  run(wire, {{"request", al::kSafeOp | kAck, al::kPreOp | al::kError, 0x001E}});
  wire.setSm(3, 0x1080, 1, 0x20, true);
  run(wire, {{"request", al::kSafeOp | kAck, al::kSafeOp, 0}, {"request", al::kOp, al::kOp, 0}});
  // A generic device has nothing to check.
  AlWire generic("box");
  run(generic, {{"request", al::kPreOp, al::kPreOp, 0},
                {"request", al::kSafeOp, al::kSafeOp, 0},
                {"request", al::kOp, al::kOp, 0}});
}

TEST(AlStates, RequestedStateShowsAfterTheConfiguredStatusReads) {
  AlWire wire("plain al-delay=3");
  wire.request(al::kPreOp);
  for (int read = 0; read < 3; ++read) EXPECT_EQ(wire.status().first, al::kInit) << read;
  EXPECT_EQ(wire.status().first, al::kPreOp);
  // A refused request answers at once.
  wire.request(al::kOp);
  EXPECT_EQ(wire.status(), std::make_pair(uint16_t(al::kPreOp | al::kError), uint16_t(0x0011)));
}

TEST(AlStates, RequestedStateShowsAfterTheConfiguredTime) {
  AlWire wire("plain al-delay-us=500");
  // The state changes exactly at 500'000 clock units after the request: at 499'000 it still reads
  // INIT, and 1'000 more gives PRE-OP.
  uint64_t clock = 1'000'000;
  wire.segment.setClock([&clock] { return clock; });
  wire.request(al::kPreOp);
  clock += 499'000;
  EXPECT_EQ(wire.status().first, al::kInit);
  clock += 1'000;
  EXPECT_EQ(wire.status().first, al::kPreOp);
}

TEST(AlStates, ChecksAndListenersPlugIn) {
  AlWire wire("generic");
  Esc& esc = wire.segment.esc(0);
  std::vector<std::pair<uint16_t, uint16_t>> heard;
  esc.al().addListener([&](Esc&, AlTransition t) { heard.emplace_back(t.from, t.to); });
  bool refuse = true;
  // The check returns a status code to refuse a transition, and 0 to allow it.
  esc.al().addCheck(
      [&](Esc&, AlTransition t) -> uint16_t { return refuse && t.to == al::kSafeOp ? 0x001D : 0; });
  wire.request(al::kPreOp);
  wire.request(al::kSafeOp);
  EXPECT_EQ(wire.status(), std::make_pair(uint16_t(al::kPreOp | al::kError), uint16_t(0x001D)));
  refuse = false;
  // This acknowledged retry is allowed now that refuse is false; the refused attempt earlier
  // reached no listener.
  wire.request(al::kSafeOp | kAck);
  wire.request(al::kOp);
  wire.segment.raiseAlError(0, 0x001B);  // a watchdog: OP falls back to SAFE-OP
  EXPECT_EQ(wire.status(), std::make_pair(uint16_t(al::kSafeOp | al::kError), uint16_t(0x001B)));
  // With an explicit target state, the error drops the slave to INIT instead.
  wire.segment.raiseAlError(0, 0x0020, al::kInit);
  EXPECT_EQ(wire.status(), std::make_pair(uint16_t(al::kInit | al::kError), uint16_t(0x0020)));
  wire.request(al::kPreOp | kAck);
  wire.segment.powerCycle(0);
  // In order: INIT to PRE-OP, PRE-OP to SAFE-OP after the acknowledged retry, SAFE-OP to OP, OP
  // back to SAFE-OP on the first error, SAFE-OP to INIT on the second, INIT to PRE-OP on the
  // acknowledge, and PRE-OP to INIT on the power cycle.
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {{1, 2}, {2, 4}, {4, 8}, {8, 4},
                                                               {4, 1}, {1, 2}, {2, 1}};
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace orvx::sim::test
