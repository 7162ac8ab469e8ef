// The device library through libOrvxlib.so, libpcap and veth on module models: supervision
// bringing faulted and vanished modules back, and life cycles that leave nothing behind.
#include "device_e2e.h"

#include "OrvxlibService.h"

namespace orvx::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(DeviceEndToEnd, SupervisionBringsFaultedModulesBackToOp) {
  ASSERT_NO_FATAL_FAILURE(operate({kSpread, kDigital8, kAnalogIn8}));
  const std::string written = digitalOutputsReply(kDigital8, 0xC3);
  ASSERT_TRUE(eventually([&] {
    ORVX_WriteDO(device(kDigital8), 0, 0xC3);
    return sim("get-do " + slave(kDigital8)) == written;
  }));
  const std::string station = sim("read " + slave(kDigital8) + " 0x10 2");
  const std::string faults[] = {"power-cycle", "al-error 0x001B safeop", "al-error 0x0011 preop",
                                "al-error 0x0011 init"};
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    const size_t space = fault.find(' ');
    const std::string command = fault.substr(0, space) + " " + slave(kDigital8) +
                                (space == std::string::npos ? "" : fault.substr(space));
    ASSERT_TRUE(ok(sim(command))) << command;
    std::string al, outputs;
    EXPECT_TRUE(eventually(
        [&] {
          al = alStatus(kDigital8);
          outputs = sim("get-do " + slave(kDigital8));
          return al == "ok 08 00" && outputs == written;
        },
        kRecoveryDeadline))
        << al << " / " << outputs;
    EXPECT_EQ(sim("read " + slave(kDigital8) + " 0x10 2"), station);
    EXPECT_EQ(alStatus(kAnalogIn8), "ok 08 00");
  }
  // The master's view follows with the supervision's next state read.
  MasterState state;
  EXPECT_TRUE(eventually([&] {
    state = masterState();
    return state.respondingCount == 3 && state.segmentState == 8;
  })) << state.respondingCount
      << " / " << state.segmentState;
}

// The last module is unplugged and power-cycled while away: the master reports it missing, then
// finds it again once it is plugged back in.
TEST_F(DeviceEndToEnd, AMissingModuleIsReportedAndRecoveredWhenItReturns) {
  ASSERT_NO_FATAL_FAILURE(operate({kDigital8, kAnalogIn8}));
  const std::string last = slave(kAnalogIn8);
  ASSERT_TRUE(ok(sim("unplug " + last)));
  MasterState state;
  EXPECT_TRUE(eventually(
      [&] {
        state = masterState();
        return state.respondingCount == 1;
      },
      kRecoveryDeadline))
      << state.respondingCount;
  EXPECT_EQ(state.responding, 1);

  ASSERT_TRUE(ok(sim("power-cycle " + last)));
  ASSERT_TRUE(ok(sim("plug " + last)));
  ASSERT_TRUE(ok(sim("set-ai " + last + " 0 1000")));
  int32_t code = 0;
  EXPECT_TRUE(eventually(
      [&] {
        state = masterState();
        return state.respondingCount == 2 && alStatus(kAnalogIn8) == "ok 08 00" &&
               ORVX_ReadAIH(device(kAnalogIn8), 0, &code) == 0 && code == 1000;
      },
      kRecoveryDeadline))
      << state.respondingCount << " / " << alStatus(kAnalogIn8) << " / " << code;
  // Diagnostic tools see how often each module went missing.
  OrvxsLinkInfo missing{}, stayed{};
  ASSERT_EQ(ORVXS_GetDeviceLink(device(kAnalogIn8), &missing), 0);
  ASSERT_EQ(ORVXS_GetDeviceLink(device(kDigital8), &stayed), 0);
  EXPECT_EQ(missing.losses, 1u);
  EXPECT_EQ(missing.lost, 0);
  EXPECT_EQ(stayed.losses, 0u);
}

class LibraryLifeCycle : public ::testing::Test {
 protected:
  void SetUp() override { ORVX_REQUIRE_ROOT(); }
  void TearDown() override { ORVX_Close(); }

  void startSegment(VethSegment& segment, const std::string& text) {
    ASSERT_TRUE(segment.start(text)) << segment.error();
  }
};

TEST_F(LibraryLifeCycle, InitOnASegmentThatNeverAnswersFailsPromptly) {
  VethSegment silent;
  ASSERT_NO_FATAL_FAILURE(startSegment(silent, "slave QM-7110\nslave QM-7101\n"));
  ASSERT_TRUE(ok(silent.command("drop every 1")));
  const int adapter = adapterNumber(silent.primary());
  ASSERT_GE(adapter, 0);
  int32_t devices = -1;
  const auto start = Clock::now();
  EXPECT_EQ(ORVX_Init(static_cast<uint16_t>(adapter), &devices), 4);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(devices, 0);
  EXPECT_EQ(supervisorThreads(), 0u);
  EXPECT_EQ(ORVX_StartDeviceOpTask(0, 1, 3), 9);
}

// As programs do: try the adapters in order, run on the one that answers, close, start again
// on another. Nothing of a round may outlive its ORVX_Close, and no session's outputs may reach
// the next.
TEST_F(LibraryLifeCycle, RoundsOnTwoAdaptersLeaveNothingBehind) {
  VethSegment first, second, silent;
  ASSERT_NO_FATAL_FAILURE(startSegment(first, "slave QM-7110\nslave QM-7101\n"));
  ASSERT_NO_FATAL_FAILURE(startSegment(second, "slave QM-7110\n"));
  ASSERT_NO_FATAL_FAILURE(startSegment(silent, "slave QM-7110\n"));
  ASSERT_TRUE(ok(silent.command("drop every 1")));
  const int quiet = adapterNumber(silent.primary());
  const int one = adapterNumber(first.primary());
  const int two = adapterNumber(second.primary());
  ASSERT_GE(quiet, 0);
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  const size_t descriptors = openDescriptors();
  const size_t threads = threadCount();

  struct Step {
    int adapter;
    int32_t devices;  // 0: Init must fail with 4
    bool start, stop;
  };
  const Step round[] = {
      {quiet, 0, false, false}, {one, 2, true, true},   {two, 1, true, false},
      {quiet, 0, false, false}, {two, 1, false, false}, {one, 2, true, false},
  };
  for (int r = 0; r < 2; ++r) {
    for (const Step& step : round) {
      SCOPED_TRACE("round " + std::to_string(r) + ", adapter " + std::to_string(step.adapter));
      int32_t devices = -1;
      const int16_t result = ORVX_Init(static_cast<uint16_t>(step.adapter), &devices);
      EXPECT_EQ(devices, step.devices);
      if (step.devices == 0) {
        EXPECT_EQ(result, 4);
        continue;  // the next Init follows without a Close
      }
      ASSERT_EQ(result, 0);
      if (step.start) {
        ASSERT_EQ(ORVX_StartDeviceOpTask(0, 1, 3), 0);
        // Device 0 is a QM-7110 on both segments: what one session wrote must not show on
        // the other.
        VethSegment& segment = step.adapter == one ? first : second;
        EXPECT_EQ(segment.command("get-do 1"), "ok do=0x00 count=8");
        EXPECT_TRUE(eventually([&] {
          ORVX_WriteDO(0, 0, static_cast<uint8_t>(step.adapter + 1));
          return segment.command("get-do 1") == "ok do=" + hex(step.adapter + 1, 2) + " count=8";
        }));
      }
      if (step.stop) {
        ASSERT_EQ(ORVX_StopDeviceOpTask(0), 0);
      }
      ASSERT_EQ(ORVX_Close(), 0);
      EXPECT_EQ(supervisorThreads(), 0u);
      EXPECT_EQ(threadCount(), threads);
      EXPECT_EQ(openDescriptors(), descriptors);
    }
  }
}

}  // namespace
}  // namespace orvx::testing
