// The bus scan against the virtual segment: counting, addressing, identities, names, mailboxes,
// topology, twins, the known-slave table, and EEPROMs that misbehave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "master/byte_order.h"
#include "master/config_map.h"
#include "master/datagram_services.h"
#include "master/frame_link.h"
#include "master/master_timing.h"
#include "master/scan.h"
#include "master/sii.h"
#include "master/state.h"
#include "master_fixture.h"

namespace orvx::testing {
namespace {

class ScanTest : public MasterFixture {
 protected:
  // EEPROM commands the slave has seen so far (the segment counts them).
  long eepromCommands(int slave) {
    const std::string reply = bus->command("eeprom-count " + std::to_string(slave));
    const size_t at = reply.find("commands=");
    return at == std::string::npos ? -1 : std::strtol(reply.c_str() + at + 9, nullptr, 10);
  }
  std::string nameOf(int slave) { return context->slaves[slave].name; }
};

struct Identity {
  uint32_t vendor, product, revision;
};

std::string slaveLine(const char* model, Identity id, const std::string& extra = "") {
  char line[200];
  std::snprintf(line, sizeof line, "slave %s vendor=0x%x product=0x%x revision=0x%x %s\n", model,
                id.vendor, id.product, id.revision, extra.c_str());
  return line;
}

TEST_F(ScanTest, LineOfDifferentSlavesIsAddressedIdentifiedAndNamed) {
  const Identity ids[3] = {
      {0xA55, 0x1001, 0x00010000}, {0xA55, 0x2002, 0x00020000}, {0x777, 0x3003, 0x00000001}};
  start(slaveLine("plain", ids[0], "name=first") + slaveLine("coe", ids[1], "name=second") +
        slaveLine("plain", ids[2], "name=third"));
  ASSERT_EQ(configInit(*context, false), 3);
  EXPECT_EQ(context->slaveCount, 3);
  const char* names[3] = {"first", "second", "third"};
  for (int slave = 1; slave <= 3; ++slave) {
    const SlaveRecord& record = context->slaves[slave];
    EXPECT_EQ(record.configuredAddress, 0x1000 + slave);
    EXPECT_EQ(record.vendorId, ids[slave - 1].vendor);
    EXPECT_EQ(record.productCode, ids[slave - 1].product);
    EXPECT_EQ(record.revision, ids[slave - 1].revision);
    EXPECT_EQ(nameOf(slave), names[slave - 1]);
    EXPECT_EQ(record.parent, slave - 1);
    EXPECT_EQ(record.topology, slave == 3 ? 1 : 2);
    EXPECT_EQ(record.eepromPdi, 1) << "the scan hands every EEPROM to the slave's application";
  }
  // Mailbox settings of the CoE slave, and none for the others.
  const SlaveRecord& coe = context->slaves[2];
  EXPECT_EQ(coe.mailboxLength, 128);
  EXPECT_EQ(coe.mailboxWriteOffset, 0x1000);
  EXPECT_EQ(coe.mailboxReadOffset, 0x1080);
  EXPECT_EQ(coe.mailboxReadLength, 128);
  EXPECT_TRUE(coe.mailboxProtocols & ecat::mbx::kProtocolCoe);
  EXPECT_EQ(coe.smType[0], kSmMailboxWrite);
  EXPECT_EQ(coe.smType[1], kSmMailboxRead);
  EXPECT_EQ(context->slaves[1].mailboxLength, 0);
  EXPECT_EQ(context->slaves[1].mailboxProtocols, 0);
  // Everyone was asked for PRE-OP and got there.
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
}

TEST_F(ScanTest, SingleSlaveHasNoParentAndDropsForeignFrames) {
  start(slaveLine("coe", {0xA55, 0x1, 0x1}));
  ASSERT_EQ(configInit(*context, false), 1);
  EXPECT_EQ(context->slaves[1].parent, 0);
  uint8_t dlControl = 0;
  ASSERT_GT(fprd(port, 0x1001, ecat::reg::kDlControl, 1, &dlControl, timeoutReturn), 0);
  EXPECT_EQ(dlControl & 1, 1);
}

// Loses every frame that counts the slaves (a broadcast read of the type register) for a while
// after the first: a segment that answers late, past a whole exchange with its repeats.
class CountLosingLink final : public FrameLink {
 public:
  CountLosingLink(std::unique_ptr<FrameLink> inner, Clock& clock, uint64_t silence)
      : inner_(std::move(inner)), clock_(clock), silence_(silence) {}
  int send(const uint8_t* frame, size_t length) override {
    constexpr size_t kDatagramAt = 16;
    const bool counting = length > kDatagramAt + ecat::kDatagramHeaderSize &&
                          frame[kDatagramAt] == ecat::kBrd &&
                          readLe16(frame + kDatagramAt + ecat::kDatagramAdo) == ecat::reg::kType;
    if (counting) {
      const uint64_t now = clock_.nowMicros();
      if (first_ == 0) first_ = now;
      if (now - first_ < silence_) return static_cast<int>(length);  // gone on the wire
    }
    return inner_->send(frame, length);
  }
  int receive(uint8_t* buffer, size_t capacity) override {
    return inner_->receive(buffer, capacity);
  }

 private:
  std::unique_ptr<FrameLink> inner_;
  Clock& clock_;
  const uint64_t silence_;
  uint64_t first_ = 0;
};

// The broadcast that counts the slaves is sent again when nothing came back of it in a whole
// exchange.
TEST_F(ScanTest, ACountingBroadcastWithoutReplyIsRepeated) {
  start(slaveLine("plain", {0xA55, 0x1, 0x1}) + slaveLine("coe", {0xA55, 0x2, 0x1}));
  const LinkProvider inner = bus->provider();
  closePort(port);
  setLinkProvider({inner.listAdapters, [this, inner](const std::string& name) {
                     return std::unique_ptr<FrameLink>(
                         new CountLosingLink(inner.open(name), clock, timeoutSafe + 5000));
                   }});
  ASSERT_EQ(openPort(port, SimBus::kPrimaryName, false), 1);
  EXPECT_EQ(configInit(*context, false), 2);
  EXPECT_EQ(context->slaveCount, 2);
}

TEST_F(ScanTest, BranchedTopologyGivesEachSlaveItsParent) {
  // Slave 1 is a junction: the main line of two continues on its port 1, a branch hangs on its
  // port 2. Frames visit port 1 before port 2, so the branch is scanned last.
  start(
      "slave plain product=1 name=junction ports=3\n"
      "slave plain product=2 name=line-a\n"
      "slave plain product=3 name=line-b\n"
      "slave plain product=4 name=branch parent=1 port=2\n");
  ASSERT_EQ(configInit(*context, false), 4);
  EXPECT_EQ(nameOf(2), "line-a");
  EXPECT_EQ(nameOf(4), "branch");
  EXPECT_EQ(context->slaves[1].topology, 3);
  EXPECT_EQ(context->slaves[1].activePorts, 0b111);
  const uint16_t parents[5] = {0, 0, 1, 2, 1};
  for (int slave = 1; slave <= 4; ++slave) {
    EXPECT_EQ(context->slaves[slave].parent, parents[slave]) << slave;
  }
}

TEST_F(ScanTest, ManySlavesOfDifferentIdentities) {
  std::string segment;
  for (int i = 0; i < 150; ++i) {
    segment += slaveLine(i % 3 == 0 ? "coe" : "plain",
                         {0xA55, static_cast<uint32_t>(0x5000 + i), static_cast<uint32_t>(i)},
                         "name=n" + std::to_string(i + 1));
  }
  start(segment);
  ASSERT_EQ(configInit(*context, false), 150);
  for (int slave = 1; slave <= 150; ++slave) {
    const SlaveRecord& record = context->slaves[slave];
    ASSERT_EQ(record.configuredAddress, 0x1000 + slave);
    ASSERT_EQ(record.productCode, 0x5000u + slave - 1);
    ASSERT_EQ(nameOf(slave), "n" + std::to_string(slave));
    ASSERT_EQ(record.mailboxLength, (slave - 1) % 3 == 0 ? 128 : 0) << slave;
  }
}

TEST_F(ScanTest, TwinsTakeTheirDescriptionFromTheFirstOfThem) {
  start(slaveLine("coe", {0xA55, 0x1, 0x1}, "name=twin count=3"));
  ASSERT_EQ(configInit(*context, false), 3);
  const long first = eepromCommands(1);
  for (int slave = 2; slave <= 3; ++slave) {
    EXPECT_EQ(nameOf(slave), "twin");
    EXPECT_EQ(context->slaves[slave].coeDetails, context->slaves[1].coeDetails);
    EXPECT_EQ(context->slaves[slave].sm[0].startAddress, context->slaves[1].sm[0].startAddress);
    // Only the identity and mailbox words are read from a twin's EEPROM.
    EXPECT_LT(eepromCommands(slave), first / 2) << slave;
  }
}

TEST_F(ScanTest, SlaveWithoutStringsIsNamedByItsIdentity) {
  start(slaveLine("plain", {0x00715A3C, 0x00001BC5, 0x1}, "nostrings=1"));
  ASSERT_EQ(configInit(*context, false), 1);
  EXPECT_EQ(nameOf(1), "? M:00715a3c I:00001bc5");
}

TEST_F(ScanTest, TooManySlavesTouchNoRecord) {
  start("slave plain count=200\n");
  EXPECT_EQ(configInit(*context, false), kTooManySlaves);
  EXPECT_EQ(context->slaveCount, 0);
  EXPECT_EQ(context->slaves[1].configuredAddress, 0);
  EXPECT_EQ(context->slaves[199].vendorId, 0u);
}

TEST_F(ScanTest, KnownSlaveTableConfiguresWithoutReadingTheDescription) {
  start(slaveLine("plain", {0x2, 0x03EC3052, 0x1}, "nostrings=1"));
  ASSERT_EQ(configInit(*context, true), 1);
  const SlaveRecord& record = context->slaves[1];
  EXPECT_EQ(record.knownSlaveIndex, 3);
  EXPECT_STREQ(record.name, "EL1004");
  EXPECT_EQ(record.inputBits, 4);
  EXPECT_EQ(record.sm[1].startAddress, 0x1000);
  EXPECT_EQ(record.sm[1].length, 1);
  EXPECT_EQ(record.smType[1], kSmInputs);
  // Identity and mailbox words only: 5 split reads.
  EXPECT_LE(eepromCommands(1), 6);
}

TEST_F(ScanTest, MisbehavingEepromsEndInBoundedTime) {
  start(slaveLine("plain", {0xA55, 0x1, 0x1}, "name=good") +
        slaveLine("plain", {0xA55, 0x2, 0x1}, "name=stuck") +
        slaveLine("plain", {0xA55, 0x3, 0x1}, "name=nack") +
        slaveLine("plain", {0xA55, 0x4, 0x1}, "garbage=all") +
        slaveLine("plain", {0xA55, 0x5, 0x1}, "garbage=no-end sms=20"));
  control("eeprom-busy 2 forever");
  control("eeprom-nack 3 forever");
  const uint64_t before = clock.peek();
  ASSERT_EQ(configInit(*context, false), 5);
  EXPECT_LT(clock.peek() - before, 60u * 1000000);
  EXPECT_EQ(nameOf(1), "good");
  EXPECT_EQ(context->slaves[2].vendorId, 0u);
  EXPECT_EQ(context->slaves[3].vendorId, 0u);
  EXPECT_EQ(context->slaves[4].productCode, 4u);
  EXPECT_EQ(strlen(context->slaves[4].name), 40u) << "a longer name is cut to 40 characters";
  EXPECT_EQ(context->slaves[5].productCode, 5u);
}

// The mapping walks the same category headers as the scan: within one start-up each SII byte is
// read from the EEPROM once, whichever slave was read last, and the next start-up reads afresh.
TEST_F(ScanTest, OneStartUpReadsEachSiiByteOnce) {
  constexpr int kSlaves = 4;
  std::string segment;
  for (uint32_t n = 1; n < kSlaves; ++n) {
    segment += slaveLine("plain", {0xA55, n, 1}, "in=" + std::to_string(16 * n) + " out=8");
  }
  // As slave 1, its EEPROM delivering 8 bytes a read.
  segment += slaveLine("plain", {0xA55, kSlaves, 1}, "in=16 out=8 eeprom8=1");
  start(segment);
  ASSERT_EQ(configInit(*context, false), kSlaves);
  long scanReads[kSlaves + 1] = {};
  for (int slave = 1; slave <= kSlaves; ++slave) scanReads[slave] = eepromCommands(slave);
  uint8_t image[64] = {};
  ASSERT_GT(configMapGroup(*context, image, sizeof image, 0), 0);
  long afterMapping[kSlaves + 1] = {};
  for (int slave = 1; slave <= kSlaves; ++slave) {
    afterMapping[slave] = eepromCommands(slave);
    EXPECT_EQ(context->slaves[slave].inputBits, slave < kSlaves ? 16 * slave : 16);
    EXPECT_EQ(context->slaves[slave].outputBits, 8);
    EXPECT_LT(afterMapping[slave] - scanReads[slave], scanReads[slave] / 2)
        << "the mapping reads only the PDO entries, not the headers the scan read";
  }
  EXPECT_LT(afterMapping[kSlaves], afterMapping[1] * 3 / 4) << "8 bytes a read";

  for (int slave = 1; slave <= kSlaves; ++slave) {
    const auto n = static_cast<uint16_t>(slave);
    PdoScratch pdo{};
    siiPdo(*context, n, pdo, 0);
    siiPdo(*context, n, pdo, 1);
    char name[kMaxNameLength + 1];
    siiString(*context, name, n, 1);
    siiFmmu(*context, n, context->fmmuScratch);
    siiSm(*context, n, context->smScratch);
  }
  for (int slave = 1; slave <= kSlaves; ++slave) {
    EXPECT_EQ(eepromCommands(slave), afterMapping[slave]) << "slave " << slave;
  }

  ASSERT_EQ(configInit(*context, false), kSlaves);
  for (int slave = 1; slave <= kSlaves; ++slave) {
    EXPECT_EQ(eepromCommands(slave) - afterMapping[slave], scanReads[slave]) << "slave " << slave;
  }
}

// Each read has to wait out the EEPROM's busy time; the scan asks all slaves before it collects
// any, so that the busy times overlap: read one slave after another, forty slaves take forty
// times as long as one.
TEST_F(ScanTest, StartUpEepromWorkOverlapsAcrossSlaves) {
  const auto startUpMicros = [this](int slaves) {
    std::string segment;
    for (int n = 1; n <= slaves; ++n) {
      segment += slaveLine("plain", {0xA55, static_cast<uint32_t>(n), 1}, "in=16 out=16");
    }
    start(segment);
    const uint64_t before = clock.peek();
    EXPECT_EQ(configInit(*context, false), slaves);
    uint8_t image[256] = {};
    EXPECT_GT(configMapGroup(*context, image, sizeof image, 0), 0);
    const uint64_t took = clock.peek() - before;
    closePort(port);
    return took;
  };
  const uint64_t one = startUpMicros(1);
  const uint64_t forty = startUpMicros(40);
  EXPECT_LT(forty, 20 * one) << "one slave " << one << " us, forty " << forty << " us";
}

}  // namespace
}  // namespace orvx::testing
