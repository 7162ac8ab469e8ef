// The mailbox handshake on the wire: SM0/SM1 "mailbox full", refused accesses (working counter
// 0), the slave's take delay, repeat request, INIT, header checks and the mailbox faults.
#include <gtest/gtest.h>

#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Sync manager n's registers start at 0x0800 + 8n, with the status byte at offset 5, activate at 6
// and the PDI control byte at 7; these are SM0 status and SM1 status, activate and PDI control.
constexpr uint16_t kSm0Status = 0x0805;
constexpr uint16_t kSm1Status = 0x080D;
constexpr uint16_t kSm1Activate = 0x080E;
constexpr uint16_t kSm1Pdi = 0x080F;

// The ordinary request used throughout: an SDO upload of 0x2000:0, whose reply carries 10 bytes of
// mailbox data.
const std::vector<uint8_t> kReadU8 = sdoRequest(0x40, 0x2000, 0);

// The detail code of a mailbox error reply (type 0, service 0x0001); 0 for anything else.
uint16_t errorDetail(const MailboxReply& r) {
  // Length 4 is the two-byte service plus the two-byte detail; a lost read (working counter 0) or
  // a reply of any other type gives 0.
  const bool error = r.wkc == 1 && r.type == mbx::kTypeError && r.length == 4;
  return error && get16(&r.data[0]) == 0x0001 ? get16(&r.data[2]) : 0;
}

// Each call is an FPRD of the status byte on the wire, not a peek at memory, so it is seen by the
// slave like any other access.
bool full(MailboxBench& b, uint16_t status) {
  return b.fprd(status, 1).data[0] & sm::kStatusMailboxFull;
}

TEST(MailboxHandshake, TheWriteThatReachesTheLastByteFillsTheMailbox) {
  for (const unsigned delay : {0u, 3u}) {
    SCOPED_TRACE(delay);
    MailboxBench b(coeModel());
    b.mailbox().setTakeDelay(delay);
    std::vector<uint8_t> request(6);
    put16(&request[0], static_cast<uint16_t>(kReadU8.size()));
    request[5] = mbx::kTypeCoe | 0x10;
    request.insert(request.end(), kReadU8.begin(), kReadU8.end());
    // Padding to the full SM0 length makes the second write the one that reaches the mailbox's
    // last byte, which is what marks it full.
    request.resize(b.box.outSize);
    // The first half alone leaves the mailbox empty.
    EXPECT_EQ(b.fpwr(b.box.outStart, {request.begin(), request.begin() + 64}).wkc, 1);
    EXPECT_FALSE(full(b, kSm0Status));
    // Covers bytes 64 up to outSize - 1, including the last byte.
    EXPECT_EQ(b.fpwr(b.box.outStart + 64, {request.begin() + 64, request.end()}).wkc, 1);
    if (delay == 0) {
      EXPECT_FALSE(full(b, kSm0Status));  // taken at once, answered at once
      EXPECT_TRUE(full(b, kSm1Status));
      continue;
    }
    // Polls 1 and 2 still see it full; a write meanwhile is refused and changes nothing.
    EXPECT_TRUE(full(b, kSm0Status));
    // Working counter 0 means the write was refused; the peek confirms the first byte still holds
    // the request's length.
    EXPECT_EQ(b.sendRaw({0xEE, 0xEE}), 0);
    EXPECT_EQ(b.esc().peek(b.box.outStart), request[0]);
    EXPECT_FALSE(full(b, kSm0Status));  // the third poll after the write
    EXPECT_TRUE(full(b, kSm1Status));
  }
}

TEST(MailboxHandshake, ReadingTheLastByteEmptiesTheReadMailbox) {
  MailboxBench b(coeModel());
  EXPECT_EQ(b.fprd(b.box.inStart, b.box.inSize).wkc, 0) << "empty mailbox";
  EXPECT_EQ(b.fprd(b.box.inStart + b.box.inSize - 1, 1).wkc, 0);
  ASSERT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  const Datagram head = b.fprd(b.box.inStart, 16);
  EXPECT_EQ(head.wkc, 1);
  // 10 is the 2-byte CoE header plus the 8-byte SDO upload response.
  EXPECT_EQ(get16(&head.data[0]), 10);
  EXPECT_TRUE(full(b, kSm1Status)) << "the last byte was not read yet";
  EXPECT_EQ(b.fprd(b.box.inStart + b.box.inSize - 1, 1).wkc, 1);
  EXPECT_FALSE(full(b, kSm1Status));
  // The last-byte read emptied the mailbox, so nothing is left for receive to read.
  EXPECT_EQ(b.receive().wkc, 0);
}

TEST(MailboxHandshake, RepeatRequestPutsTheLastReplyBackAheadOfNewerOnes) {
  MailboxBench b(coeModel());
  ASSERT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  // Queues an emergency behind the SDO reply, so two replies are pending.
  coeOf(b.esc())->emergency({0x8110, 0x01, {}}, false);
  const MailboxReply first = b.receive();
  ASSERT_EQ(first.wkc, 1);
  // 0x4F is the expedited upload response carrying one data byte.
  ASSERT_EQ(sdoFields(first).command, 0x4F);
  ASSERT_TRUE(full(b, kSm1Status)) << "the emergency followed";
  // Toggle the repeat request (status and activate written together, as masters do).
  const uint8_t activate = b.fprd(kSm1Activate, 1).data[0];
  // A two-byte write at the status address also writes the activate byte that follows it, flipping
  // only the repeat bit.
  EXPECT_EQ(b.fpwr(kSm1Status, {0, static_cast<uint8_t>(activate ^ sm::kActivateRepeat)}).wkc, 1);
  // The PDI byte's repeat acknowledge follows the toggled request bit, here to 1.
  EXPECT_EQ(b.fprd(kSm1Pdi, 1).data[0] & sm::kPdiRepeatAck, sm::kPdiRepeatAck);
  const MailboxReply again = b.receive();
  EXPECT_EQ(again.raw, first.raw);
  const MailboxReply emergency = b.receive();
  // 10 is the 2-byte CoE header plus 8 bytes of emergency.
  ASSERT_EQ(emergency.length, 10) << "then the emergency";
  // The top four bits of the CoE header are the service; 1 marks an emergency.
  EXPECT_EQ(get16(&emergency.data[0]) >> 12, 1);
  EXPECT_EQ(get16(&emergency.data[2]), 0x8110);
  // A second toggle acknowledges with the bit back at 0 and repeats the emergency.
  EXPECT_EQ(b.fpwr(kSm1Activate, {activate}).wkc, 1);
  EXPECT_EQ(b.fprd(kSm1Pdi, 1).data[0] & sm::kPdiRepeatAck, 0);
  EXPECT_EQ(b.receive().raw, emergency.raw);
}

TEST(MailboxFaults, ALostReadIsRecoveredByTheRepeatRequest) {
  MailboxBench b(coeModel());
  b.mailbox().faults().loseNextRead = true;
  ASSERT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  // The injected fault makes this read come back with working counter 0 even though the reply was
  // in the mailbox.
  EXPECT_EQ(b.receive().wkc, 0);
  EXPECT_FALSE(full(b, kSm1Status)) << "the slave counts it as read";
  b.fpwr(kSm1Activate, {sm::kActivateEnable | sm::kActivateRepeat});
  const MailboxReply r = b.receive();
  EXPECT_EQ(r.wkc, 1);
  EXPECT_EQ(sdoFields(r).command, 0x4F);
  // Byte 6 is the first data byte after the CoE header, command, index and subindex: the value of
  // 0x2000:0.
  EXPECT_EQ(r.data[6], 0x12);
}

TEST(MailboxFaults, ASilentMailboxTakesRequestsButNeverAnswers) {
  MailboxBench b(coeModel());
  b.mailbox().faults().silent = true;
  EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  // SM0 emptied, so the request was taken, yet SM1 stays empty however often it is polled.
  for (int poll = 0; poll < 5; ++poll) EXPECT_FALSE(full(b, kSm1Status));
  EXPECT_FALSE(full(b, kSm0Status));
  b.mailbox().faults().silent = false;
  EXPECT_EQ(b.exchange(mbx::kTypeCoe, kReadU8).wkc, 1);
}

TEST(MailboxFaults, TheNextReplyCanComeAsAnotherProtocol) {
  MailboxBench b(coeModel());
  b.mailbox().faults().wrongKindNext = true;
  EXPECT_EQ(b.exchange(mbx::kTypeCoe, kReadU8).type, mbx::kTypeFoe);
  EXPECT_EQ(b.exchange(mbx::kTypeCoe, kReadU8).type, mbx::kTypeCoe);
}

TEST(MailboxState, InitServesNothingAndLeavingPreOpDropsQueuedReplies) {
  MailboxBench b(coeModel(), al::kInit);
  // In INIT the write lands (working counter 1) but the slave never takes it, so SM0 stays full.
  EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  for (int poll = 0; poll < 3; ++poll) EXPECT_TRUE(full(b, kSm0Status));
  EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8), 0) << "still full";
  EXPECT_FALSE(full(b, kSm1Status));

  MailboxBench p(coeModel());
  ASSERT_EQ(p.send(mbx::kTypeCoe, kReadU8), 1);
  coeOf(p.esc())->emergency({0x1000, 0, {}}, false);
  ASSERT_TRUE(full(p, kSm1Status));
  // Leaving PRE-OP for INIT must clear both the full flag and the queued emergency.
  ASSERT_EQ(p.requestState(al::kInit), al::kInit);
  EXPECT_FALSE(full(p, kSm1Status));
  EXPECT_EQ(p.mailbox().queued(), 0u);
}

TEST(MailboxHeader, BadHeadersGetMailboxErrors) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> data;
    uint16_t detail;
  };
  const std::vector<Case> cases = {
      {"EoE, not served", mbx::kTypeEoe, {0, 0, 0, 0}, 0x0002},
      {"type 0 from the master", 0, {0, 0}, 0x0002},
      {"type 15", 15, {0, 0}, 0x0002},
      {"CoE without its header", mbx::kTypeCoe, {0x00}, 0x0006},
      {"CoE service 4", mbx::kTypeCoe, {0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}, 0x0004},
      {"SDO request cut short", mbx::kTypeCoe, {0x00, 0x20, 0x40, 0x00, 0x20}, 0x0006},
      {"SDO info cut short", mbx::kTypeCoe, {0x00, 0x80, 0x01, 0x00}, 0x0006},
      {"FoE cut short", mbx::kTypeFoe, {0x02, 0x00, 0x00}, 0x0006},
      {"SoE cut short", mbx::kTypeSoe, {0x01, 0x40}, 0x0006},
      {"SoE write", mbx::kTypeSoe, {0x03, 0x40, 0x20, 0x00, 0, 0}, 0x0004},
  };
  MailboxBench b(coeModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorDetail(b.exchange(c.type, c.data)), c.detail);
  }
  // A length past the write mailbox, and a channel other than 0.
  std::vector<uint8_t> tooLong = {0, 0, 0, 0, 0, 0x13};
  // The header announces outSize - 5 bytes, so header plus data is 6 + outSize - 5 = outSize + 1,
  // one past the mailbox; 0x13 is counter 1 with type CoE.
  put16(&tooLong[0], static_cast<uint16_t>(b.box.outSize - 5));
  ASSERT_EQ(b.sendRaw(tooLong), 1);
  EXPECT_EQ(errorDetail(b.receive()), 0x0008);
  // Byte 4 carries channel 1; 0x23 is counter 2 with type CoE, followed by an SDO request.
  ASSERT_EQ(b.sendRaw({10, 0, 0, 0, 0x01, 0x23, 0x00, 0x20, 0x40, 0x00, 0x20}), 1);
  EXPECT_EQ(errorDetail(b.receive()), 0x0003);
}

TEST(MailboxHeader, ARepeatedCounterIsIgnoredAndReplyCountersCycle) {
  MailboxBench b(coeModel());
  std::vector<uint8_t> counters;
  for (int i = 0; i < 8; ++i) counters.push_back(b.exchange(mbx::kTypeCoe, kReadU8).counter);
  // The 3-bit counter skips 0, so after 7 it wraps to 1.
  EXPECT_EQ(counters, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 1}));
  // Counter 5 follows the last counter 1, so it is a new request; the identical write after it is
  // the repeat.
  EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8, 5), 1);
  EXPECT_EQ(b.receive().wkc, 1);
  EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8, 5), 1) << "taken ...";
  EXPECT_EQ(b.receive().wkc, 0) << "... but not answered: a repeated write";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8, 0), 1);
    EXPECT_EQ(b.receive().wkc, 1) << "counter 0 is never a repeat";
  }
}

TEST(MailboxHandshake, ReconfiguringAnSmEmptiesItAndBufferedSmsStayPlainMemory) {
  MailboxBench b(coeModel());
  // A delay of 100 keeps the request sitting in SM0 for the whole test.
  b.mailbox().setTakeDelay(100);
  ASSERT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  ASSERT_TRUE(full(b, kSm0Status));
  // Control 0x26 is mailbox mode, master writes; the last argument 0 deactivates the SM, which
  // must drop its full state.
  b.setSm(0, b.box.outStart, b.box.outSize, 0x26, 0);
  EXPECT_FALSE(full(b, kSm0Status));
  b.setSm(0, b.box.outStart, b.box.outSize, 0x26, 1);
  EXPECT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  // A buffered SM in the same RAM: repeated writes and reads all count.
  b.setSm(2, 0x1800, 4, 0x64, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.fpwr(0x1800, {1, 2, 3, static_cast<uint8_t>(i)}).wkc, 1);
    EXPECT_EQ(b.fprd(0x1800, 4).wkc, 1);
  }
}

TEST(MailboxHandshake, AFullReadMailboxRaisesItsSmEvent) {
  MailboxBench b(coeModel());
  // 0x0200 is the event mask; bit 5 enables the SM1 event.
  b.fpwr(reg::kEventMask, {0x20, 0x00});  // SM1 event (0x0210 bit 5)
  const auto eventBit = [&] {             // the IRQ field of a datagram (frame offset 16 + 8)
    const Exchange e = exchange(b.segment, {{kFprd, kStation, kSm1Status, {0}}});
    return (get16(&e.frame[16 + 8]) & 0x0020) != 0;
  };
  EXPECT_FALSE(eventBit());
  ASSERT_EQ(b.send(mbx::kTypeCoe, kReadU8), 1);
  // The reply now waiting in SM1 raises the event bit in any datagram's IRQ field.
  EXPECT_TRUE(eventBit());
  b.receive();
  EXPECT_FALSE(eventBit());
}

}  // namespace
}  // namespace orvx::sim::test
