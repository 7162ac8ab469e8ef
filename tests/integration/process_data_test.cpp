// Process-data mapping and the process-data cycle against the virtual segment: bit-wise and
// byte-wise layouts, frame segments, corrections for known slave faults, slaves that cannot take
// read-write, and lost frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "master/config_map.h"
#include "master/mapping_errors.h"
#include "master/master_timing.h"
#include "master/process_data.h"
#include "master/scan.h"
#include "master/state.h"
#include "master_fixture.h"

namespace orvx::testing {
namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
// As large as the device library's image: room for the largest mapping the frames could carry.
constexpr size_t kProcessImageBytes = size_t{kMaxFrameSegments} * kMaxSegmentBytes;

// Drops the frame with a chosen number among those sent after arming.
class DroppingLink : public FrameLink {
 public:
  DroppingLink(std::unique_ptr<FrameLink> inner, std::atomic<int>& dropAt)
      : inner_(std::move(inner)), dropAt_(dropAt) {}
  int send(const uint8_t* frame, size_t length) override {
    if (dropAt_ > 0 && --dropAt_ == 0) return 0;  // handed to the wire, never arrives
    return inner_->send(frame, length);
  }
  int receive(uint8_t* buffer, size_t capacity) override {
    return inner_->receive(buffer, capacity);
  }

 private:
  std::unique_ptr<FrameLink> inner_;
  std::atomic<int>& dropAt_;
};

class ProcessDataTest : public MasterFixture {
 protected:
  // Scans, maps group 0 into an image followed by guard bytes, and waits for SAFE-OP.
  int map(const std::string& segment, int slaves, size_t imageSize = 8192) {
    start(segment);
    LinkProvider inner = bus->provider();
    closePort(port);
    setLinkProvider({inner.listAdapters, [this, inner](const std::string& name) {
                       return std::unique_ptr<FrameLink>(
                           new DroppingLink(inner.open(name), dropAt));
                     }});
    EXPECT_EQ(openPort(port, SimBus::kPrimaryName, false), 1);
    EXPECT_EQ(configInit(*context, false), slaves);
    image.assign(imageSize + kGuard, kGuardByte);
    std::memset(image.data(), 0, imageSize);
    imageBytes = imageSize;
    const int used = configMapGroup(*context, image.data(), imageSize, 0);
    if (used > 0) stateCheck(*context, 0, ecat::al::kSafeOp, timeoutState);
    return used;
  }
  bool guardIntact() const {
    for (size_t i = imageBytes; i < image.size(); ++i) {
      if (image[i] != kGuardByte) return false;
    }
    return true;
  }
  int cycle() {
    sendProcessData(*context, 0, false);
    return receiveProcessData(*context, 0, timeoutReturn);
  }
  int expectedWkc() const {
    return 2 * context->groups[0].expectedOutputWkc + context->groups[0].expectedInputWkc;
  }
  // Writes bytes into a slave's memory as its application would (its input buffer).
  void poke(int slave, uint16_t address, const std::string& hex) {
    control("write " + std::to_string(slave) + " " + std::to_string(address) + " " + hex);
  }
  std::string peek(int slave, uint16_t address, int length) {
    return bus->command("read " + std::to_string(slave) + " " + std::to_string(address) + " " +
                        std::to_string(length));
  }

  std::vector<uint8_t> image;
  size_t imageBytes = 0;
  std::atomic<int> dropAt{0};
};

TEST_F(ProcessDataTest, TwoBitSlavesShareOneImageByte) {
  ASSERT_EQ(map("slave plain product=1 in=2 out=0\nslave plain product=2 in=2 out=0\n", 2), 1);
  const SlaveRecord& first = context->slaves[1];
  const SlaveRecord& second = context->slaves[2];
  EXPECT_EQ(first.inputs, image.data());
  EXPECT_EQ(second.inputs, image.data());
  EXPECT_EQ(first.inputStartBit, 0);
  EXPECT_EQ(second.inputStartBit, 2);
  EXPECT_EQ(first.fmmu[0].length, 1);
  EXPECT_EQ(second.fmmu[0].length, 1);
  EXPECT_EQ(second.fmmu[0].logicalEndBit, 3);
  EXPECT_EQ(context->groups[0].expectedInputWkc, 2);
}

TEST_F(ProcessDataTest, ByteWiseSlaveStartsAtTheNextWholeByte) {
  ASSERT_EQ(map("slave plain product=1 in=0 out=4\nslave plain product=2 in=0 out=16\n", 2), 3);
  EXPECT_EQ(context->slaves[1].outputs, image.data());
  EXPECT_EQ(context->slaves[1].outputStartBit, 0);
  EXPECT_EQ(context->slaves[2].outputs, image.data() + 1);
  EXPECT_EQ(context->slaves[2].outputStartBit, 0);
  EXPECT_EQ(context->slaves[2].outputBytes, 2u);
  EXPECT_EQ(context->groups[0].outputBytes, 3u);
}

TEST_F(ProcessDataTest, LargeImageSplitsIntoFramesAndCountsFmmus) {
  // Three slaves of 800 input bytes: frames of 800, 800 and 800 bytes.
  ASSERT_EQ(map("slave plain in=6400 out=0 count=3\n", 3), 2400);
  const GroupRecord& group = context->groups[0];
  ASSERT_EQ(group.segmentCount, 3);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(group.segmentSizes[s], 800u);
  EXPECT_EQ(group.expectedInputWkc, 3);
  poke(3, context->slaves[3].fmmu[0].physicalStart, "C0FFEE");
  EXPECT_EQ(cycle(), 3);
  EXPECT_EQ(context->slaves[3].inputs[0], 0xC0);
  EXPECT_EQ(context->slaves[3].inputs[2], 0xEE);
  // The middle frame is lost: its counter is missing, its part of the image keeps its values.
  context->slaves[2].inputs[0] = 0x77;
  dropAt = 2;
  EXPECT_EQ(cycle(), 2);
  EXPECT_EQ(context->slaves[2].inputs[0], 0x77);
  EXPECT_TRUE(guardIntact());
}

TEST_F(ProcessDataTest, OutputsReachTheSlavesAndInputsComeBack) {
  ASSERT_GT(map("slave plain product=1 in=16 out=16\nslave plain product=2 in=8 out=8\n", 2), 0);
  ASSERT_EQ(readState(*context), ecat::al::kSafeOp);
  context->slaves[1].outputs[0] = 0x12;
  context->slaves[1].outputs[1] = 0x34;
  context->slaves[2].outputs[0] = 0x56;
  poke(1, context->slaves[1].fmmu[1].physicalStart, "ABCD");
  poke(2, context->slaves[2].fmmu[1].physicalStart, "EF");
  EXPECT_EQ(cycle(), expectedWkc());
  EXPECT_EQ(peek(1, context->slaves[1].fmmu[0].physicalStart, 2).find("12 34") != std::string::npos,
            true)
      << peek(1, context->slaves[1].fmmu[0].physicalStart, 2);
  EXPECT_NE(peek(2, context->slaves[2].fmmu[0].physicalStart, 1).find("56"), std::string::npos);
  EXPECT_EQ(context->slaves[1].inputs[0], 0xAB);
  EXPECT_EQ(context->slaves[1].inputs[1], 0xCD);
  EXPECT_EQ(context->slaves[2].inputs[0], 0xEF);
}

TEST_F(ProcessDataTest, SlaveThatCannotTakeReadWriteGetsReadsThenWrites) {
  ASSERT_GT(
      map("slave plain product=1 in=16 out=16\nslave plain product=2 in=8 out=8 nolrw=1\n", 2), 0);
  EXPECT_EQ(context->groups[0].blockLrw, 1);
  poke(2, context->slaves[2].fmmu[1].physicalStart, "5A");
  context->slaves[2].outputs[0] = 0x3C;
  // Same scale as read-write: outputs count twice, inputs once.
  EXPECT_EQ(cycle(), expectedWkc());
  EXPECT_EQ(context->slaves[2].inputs[0], 0x5A);
  EXPECT_NE(peek(2, context->slaves[2].fmmu[0].physicalStart, 1).find("3c"), std::string::npos);
}

TEST_F(ProcessDataTest, CoeSlavesAreSizedFromTheirDictionaryOrTheirEeprom) {
  ASSERT_GT(map("slave coe-sm2-type2 product=1\nslave coe-no-mapping product=2\n", 2), 0);
  // SM2 reported as type 2 (and SM3 as 3) is taken as outputs and inputs.
  EXPECT_EQ(context->slaves[1].smType[2], kSmOutputs);
  EXPECT_EQ(context->slaves[1].smType[3], kSmInputs);
  EXPECT_GT(context->slaves[1].outputBits, 0);
  // Mapping objects missing: the sizes come from the SII PDO categories.
  EXPECT_GT(context->slaves[2].outputBits + context->slaves[2].inputBits, 0);
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kSafeOp, timeoutState), ecat::al::kSafeOp);
  EXPECT_EQ(cycle(), expectedWkc());
}

// A slave stack that sends 0x1C00's sub-index 0 unpadded in a complete access (five bytes for
// four sync managers) is mapped exactly like one that pads it: from its single sub-indexes.
TEST_F(ProcessDataTest, UnpaddedCompleteAccessIsReadEntryByEntry) {
  ASSERT_GT(map("slave coe product=1\nslave coe product=2 ca-sub0=8\n", 2), 0);
  const SlaveRecord& standard = context->slaves[1];
  const SlaveRecord& quirky = context->slaves[2];
  EXPECT_GT(standard.outputBits, 0);
  EXPECT_GT(standard.inputBits, 0);
  EXPECT_EQ(quirky.outputBits, standard.outputBits);
  EXPECT_EQ(quirky.inputBits, standard.inputBits);
  for (int sm = 0; sm < kMaxSm; ++sm) {
    EXPECT_EQ(quirky.smType[sm], standard.smType[sm]) << sm;
    EXPECT_EQ(quirky.sm[sm].length, standard.sm[sm].length) << sm;
  }
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kSafeOp, timeoutState), ecat::al::kSafeOp);
  EXPECT_EQ(cycle(), expectedWkc());
}

TEST_F(ProcessDataTest, AbsurdCountsAreBoundedAndReported) {
  map("slave coe-absurd-counts\n", 1);
  bool reported = false;
  ErrorRecord error{};
  while (context->errors.popError(error)) {
    if (error.type == ErrorType::PacketError &&
        (error.errorCode == kPacketTooManySyncManagers || error.errorCode == kPacketTooManyPdos)) {
      reported = true;
    }
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(guardIntact());
}

// A cycle has at most 16 frames in flight: a group that needs more is refused when it is mapped,
// not cut short in every cycle.
TEST_F(ProcessDataTest, GroupsOfMoreThanSixteenFramesAreRefused) {
  // Each slave's 1000 input bytes fill a frame of their own.
  EXPECT_EQ(map("slave plain in=8000 out=0 count=16\n", 16, kProcessImageBytes), 16000);
  EXPECT_EQ(processDataFrames(*context, 0), 16);
  EXPECT_EQ(cycle(), expectedWkc());
  EXPECT_FALSE(context->errors.errorFlag());

  EXPECT_EQ(map("slave plain in=8000 out=0 count=17\n", 17, kProcessImageBytes), kMappingRefused);
  EXPECT_EQ(sendProcessData(*context, 0, false), 0);
  ErrorRecord error{};
  ASSERT_TRUE(context->errors.popError(error));
  EXPECT_EQ(error.type, ErrorType::PacketError);
  EXPECT_EQ(error.errorCode, kPacketTooManyFrames);
  EXPECT_TRUE(guardIntact());
}

TEST_F(ProcessDataTest, ImageTooSmallIsRefusedAndNothingIsWritten) {
  EXPECT_EQ(map("slave plain in=800 out=800\n", 1, 150), kMappingRefused);
  EXPECT_EQ(context->groups[0].outputBytes + context->groups[0].inputBytes, 0u);
  EXPECT_EQ(sendProcessData(*context, 0, false), 0);
  ErrorRecord error{};
  ASSERT_TRUE(context->errors.popError(error));
  EXPECT_EQ(error.errorCode, kPacketImageTooLarge);
  EXPECT_TRUE(guardIntact());
}

}  // namespace
}  // namespace orvx::testing
