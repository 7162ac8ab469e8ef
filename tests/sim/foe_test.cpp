// The FoE server over real frames: file writes in BOOT at the sizes around the packet size, the
// refusals, and the busy, error and wrong-acknowledge faults.
#include <gtest/gtest.h>

#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

enum : uint8_t { kWrite = 2, kData = 3, kAck = 4, kError = 5, kBusy = 6 };

std::vector<uint8_t> foe(uint8_t opcode, uint32_t field, const std::vector<uint8_t>& tail = {}) {
  std::vector<uint8_t> d(6 + tail.size());
  d[0] = opcode;
  put32(&d[2], field);
  std::copy(tail.begin(), tail.end(), d.begin() + 6);
  return d;
}

std::vector<uint8_t> text(const std::string& s) {
  return {s.begin(), s.end()};
}

struct FoeReply {
  uint8_t opcode = 0;
  uint32_t field = 0;
  std::string tail;
};

FoeReply foeReply(const MailboxReply& r) {
  FoeReply f;
  EXPECT_EQ(r.wkc, 1);
  EXPECT_EQ(r.type, mbx::kTypeFoe);
  if (r.data.size() < 6) return f;
  f.opcode = r.data[0];
  f.field = get32(&r.data[2]);
  f.tail.assign(r.data.begin() + 6, r.data.end());
  return f;
}

std::vector<uint8_t> fileOf(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return data;
}

// Writes a file as the standard has a master do it: packets of mailbox size - 12 bytes, a short
// (possibly empty) last one; a busy packet is sent again. Returns the packets' acknowledges.
std::vector<uint32_t> writeFile(MailboxBench& b, const std::string& name,
                                const std::vector<uint8_t>& data) {
  std::vector<uint32_t> acks;
  FoeReply r = foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text(name))));
  EXPECT_EQ(r.opcode, kAck);
  acks.push_back(r.field);
  const size_t max = b.box.outSize - 12u;
  size_t at = 0;
  for (uint32_t packet = 1;; ++packet) {
    const size_t size = std::min(max, data.size() - at);
    const std::vector<uint8_t> piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                                     data.begin() + static_cast<std::ptrdiff_t>(at + size));
    for (int tries = 0; tries < 10; ++tries) {
      r = foeReply(b.exchange(mbx::kTypeFoe, foe(kData, packet, piece)));
      if (r.opcode != kBusy) break;
    }
    if (r.opcode != kAck) return acks;
    acks.push_back(r.field);
    at += size;
    if (size < max) return acks;
  }
}

TEST(FoeWrite, StoresFilesOfEverySizeInBoot) {
  struct Case {
    uint16_t mailbox;
    size_t size;
  };
  const Case cases[] = {
      {128, 0},   {128, 1},       {128, 115}, {128, 116},
      {128, 117}, {128, 3 * 116}, {40, 1000}, {1486, 300 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, mailbox " + std::to_string(c.mailbox));
    MailboxBench b(coeModel("coe", c.mailbox), al::kBoot);
    const std::vector<uint8_t> data = fileOf(c.size);
    const std::vector<uint32_t> acks = writeFile(b, "firmware.efw", data);
    const size_t packets = c.size / (c.mailbox - 12u) + 1;  // always a short (or empty) last one
    ASSERT_EQ(acks.size(), packets + 1);
    for (size_t i = 0; i < acks.size(); ++i) EXPECT_EQ(acks[i], i);
    const FoeFile* file = foeOf(b.esc())->file();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "firmware.efw");
    EXPECT_TRUE(file->complete);
    EXPECT_EQ(file->data, data);
  }
}

TEST(FoeWrite, RefusesWritesOutsideBootAndNamesOrPasswordsItDoesNotKnow) {
  MailboxBench pre(coeModel());
  const FoeReply denied = foeReply(pre.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("a.bin"))));
  EXPECT_EQ(denied.opcode, kError);
  EXPECT_EQ(denied.field, 0x8002u);
  EXPECT_FALSE(denied.tail.empty());

  MailboxBench b(coeModel(), al::kBoot);
  FoeOptions& options = foeOf(b.esc())->options();
  options.acceptedNames = {"firmware.efw"};
  options.password = 0x12345678;
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0x12345678, text("other.bin")))).field,
            0x8001u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 1, text("firmware.efw")))).field,
            0x8002u);
  const FoeReply ok =
      foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0x12345678, text("firmware.efw"))));
  EXPECT_EQ(ok.opcode, kAck);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(1, 0, text("firmware.efw")))).field, 0x8001u)
      << "nothing to read";
  // CoE is not served in BOOT.
  EXPECT_EQ(b.exchange(mbx::kTypeCoe, sdoRequest(0x40, 0x1000, 0)).type, mbx::kTypeError);
}

TEST(FoeWrite, RepeatedPacketsAreAcknowledgedAgainAndWrongNumbersEndTheWrite) {
  MailboxBench b(coeModel(), al::kBoot);
  const std::vector<uint8_t> full(116, 0xAB);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("f")))).field, 0u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, full))).field, 1u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, full))).field, 1u) << "lost ack";
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 2, {1, 2}))).field, 2u);
  EXPECT_EQ(foeOf(b.esc())->file()->data.size(), 118u);

  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("g")))).field, 0u);
  const FoeReply wrong = foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 3, full)));
  EXPECT_EQ(wrong.opcode, kError);
  EXPECT_EQ(wrong.field, 0x8005u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, full))).field, 0x8004u);
}

TEST(FoeFaults, BusyErrorAndWrongAcknowledge) {
  MailboxBench b(coeModel(), al::kBoot);
  FoeFaults& faults = foeOf(b.esc())->faults();
  const std::vector<uint8_t> data = fileOf(500);

  faults.busyPackets = 3;
  EXPECT_EQ(writeFile(b, "busy.bin", data), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(foeOf(b.esc())->file()->data, data);
  EXPECT_EQ(faults.busyPackets, 0u);

  faults.wrongAckNext = true;
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("w")))).field, 1u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, {1}))).field, 1u);

  faults.errorNext = 0x8003;
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("e")))).opcode, kAck);
  const FoeReply error = foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, {1, 2, 3})));
  EXPECT_EQ(error.opcode, kError);
  EXPECT_EQ(error.field, 0x8003u);
  EXPECT_FALSE(foeOf(b.esc())->file()->complete);
}

TEST(FoeFile, ChecksumIsTheIeeeCrc32) {
  EXPECT_EQ(crc32(text("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32({}), 0u);
}

}  // namespace
}  // namespace orvx::sim::test
