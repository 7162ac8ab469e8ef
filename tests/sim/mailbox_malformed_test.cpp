// Malformed mailboxes from a master that gets everything wrong: mutated headers and protocol
// data, odd mailbox sizes, repeats and resets at random. The servers must never crash or read
// or write out of bounds (run under the ASan build too), every reply must fit the read mailbox,
// and a sane request afterwards must still be served.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

std::vector<std::vector<uint8_t>> seeds() {
  return {
      sdoRequest(0x40, 0x2004, 0),                                 // upload, segmented
      sdoRequest(0x50, 0x2009, 0),                                 // complete access
      sdoRequest(0x21, 0x2005, 0, 300, std::vector<uint8_t>(40)),  // download, segmented
      {0x00, 0x20, 0x00, 1, 2, 3, 4, 5, 6, 7},                     // download segment
      {0x00, 0x20, 0x60, 0, 0, 0, 0, 0, 0, 0},                     // upload segment
      sdoRequest(0x31, 0x1C12, 0, 6, {2, 0, 0, 0x16, 1, 0x16}),
      {0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00},  // object list
      {0x00, 0x80, 0x05, 0x00, 0x00, 0x00, 0x18, 0x10, 0x01, 0x07},
      {0x02, 0x00, 0, 0, 0, 0, 'f', 'w'},  // FoE write
      {0x03, 0x00, 1, 0, 0, 0, 1, 2, 3},   // FoE data
      {0x01, 0x46, 0x01, 0x80},            // SoE read of the long IDN
  };
}

uint8_t typeFor(size_t seed) {
  if (seed >= 10) return mbx::kTypeSoe;
  return seed >= 8 ? mbx::kTypeFoe : mbx::kTypeCoe;
}

void mutate(std::mt19937& random, std::vector<uint8_t>& mailbox) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (random() % 5) {
      case 0:
        mailbox[random() % mailbox.size()] = static_cast<uint8_t>(random());
        break;
      case 1:  // the length field
        put16(&mailbox[0], static_cast<uint16_t>(random() % 3 == 0 ? random() : random() % 64));
        break;
      case 2:  // type and counter
        mailbox[5] = static_cast<uint8_t>(random());
        break;
      case 3:
        mailbox.resize(6 + random() % (mailbox.size() - 5));
        break;
      default:
        mailbox.resize(mailbox.size() + random() % 40, static_cast<uint8_t>(random()));
        break;
    }
  }
}

// Every reply the slave puts out announces no more data than the read mailbox holds. Counts
// the replies by type, so that the test can tell that it reached the servers at all.
void drainReplies(MailboxBench& b, uint16_t inSize, std::array<int, 16>& seen) {
  for (int i = 0; i < 64 && b.replyWaiting(); ++i) {
    const bool lose = b.mailbox().faults().loseNextRead;
    const MailboxReply r = b.receive();
    ASSERT_EQ(r.wkc, lose ? 0 : 1);
    ASSERT_LE(r.length + 6u, inSize);
    ++seen[r.type];
  }
}

void reconfigure(std::mt19937& random, MailboxBench& b, uint16_t& inSize) {
  const auto outSize = static_cast<uint16_t>(6 + random() % 200);
  inSize = static_cast<uint16_t>(6 + random() % 200);
  b.box.outSize = outSize;
  b.setSm(0, b.box.outStart, outSize, 0x26, 1);
  b.setSm(1, 0x1400, inSize, 0x22, 1);
  b.box.inStart = 0x1400;
  b.box.inSize = inSize;
}

TEST(MalformedMailboxes, RandomMutationsNeverCrashAndRepliesFit) {
  std::mt19937 random(20240612);
  const std::vector<std::vector<uint8_t>> requests = seeds();
  for (const uint16_t state : {al::kPreOp, al::kBoot}) {
    MailboxBench b(coeModel(), state);
    uint16_t inSize = b.box.inSize;
    std::array<int, 16> seen{};
    for (int round = 0; round < 6000; ++round) {
      if (round % 500 == 250) reconfigure(random, b, inSize);
      if (round % 97 == 0) b.mailbox().setTakeDelay(random() % 3);
      if (round % 89 == 0) b.fpwr(0x080E, {static_cast<uint8_t>(1 | (random() & 2))});
      if (round % 101 == 0) b.mailbox().faults().loseNextRead = true;
      const size_t seed = random() % requests.size();
      std::vector<uint8_t> mailbox(6);
      put16(&mailbox[0], static_cast<uint16_t>(requests[seed].size()));
      mailbox[5] = static_cast<uint8_t>(typeFor(seed) | ((1 + round % 7) << 4));
      mailbox.insert(mailbox.end(), requests[seed].begin(), requests[seed].end());
      mutate(random, mailbox);
      b.sendRaw(mailbox);
      drainReplies(b, inSize, seen);
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(seen[mbx::kTypeError], 100);
    EXPECT_GT(seen[state == al::kBoot ? mbx::kTypeFoe : mbx::kTypeCoe], 100);
    if (state == al::kPreOp) {
      EXPECT_GT(seen[mbx::kTypeSoe], 10);
    }
    // Back to a sane configuration: the slave still serves.
    b.box = b.segment.model(1).mailbox;
    b.setSm(0, b.box.outStart, b.box.outSize, 0x26, 1);
    b.setSm(1, b.box.inStart, b.box.inSize, 0x22, 1);
    b.mailbox().setTakeDelay(0);
    b.mailbox().faults() = MailboxFaults{};
    for (int i = 0; i < 10000 && b.replyWaiting(); ++i) b.receive();
    const uint8_t type = state == al::kBoot ? mbx::kTypeFoe : mbx::kTypeCoe;
    const std::vector<uint8_t> sane = state == al::kBoot
                                          ? std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 'x'}
                                          : sdoRequest(0x40, 0x2000, 0);
    ASSERT_EQ(b.send(type, sane, 0), 1);
    EXPECT_EQ(b.receive().type, type);
  }
}

}  // namespace
}  // namespace orvx::sim::test
