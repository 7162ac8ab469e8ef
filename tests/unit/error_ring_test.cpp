/*
 * Exercises ErrorRing as a 64-slot first-in first-out queue. pushError stores a record with signal
 * set and, when the ring is full, displaces the oldest record. popError hands back the oldest
 * waiting record. errorFlag stays set from a push until a pop finds the ring empty. The typed push
 * operations fill the record fields, and the last test brackets their timestamps with two
 * currentTime reads.
 */
#include "master/error_ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "platform/clock.h"

namespace orvx {
namespace {

// Ties abortCode to slave so that a record can be checked after it comes back out.
ErrorRecord numbered(uint16_t n) {
  ErrorRecord record;
  record.slave = n;
  record.abortCode = n * 3;
  return record;
}

TEST(ErrorRing, KeepsTheNewest64Records) {
  ErrorRing ring;
  // 65 pushes into 64 slots lose record 1, so the pops must start at 2.
  for (uint16_t n = 1; n <= 65; ++n) ring.pushError(numbered(n));
  ErrorRecord record;
  for (uint16_t n = 2; n <= 65; ++n) {
    ASSERT_TRUE(ring.popError(record));
    EXPECT_EQ(record.slave, n);
    EXPECT_EQ(record.abortCode, n * 3);
    EXPECT_TRUE(record.signal);
  }
  EXPECT_TRUE(ring.errorFlag());  // cleared only by a pop that finds the ring empty
  EXPECT_FALSE(ring.popError(record));
  EXPECT_FALSE(ring.errorFlag());
  // The slot offered by an empty pop holds the record lost to the overflow; it no longer waits.
  EXPECT_FALSE(record.signal);
}

TEST(ErrorRing, EmptyPopClearsTheFlagAndGivesNoText) {
  ErrorRing ring;
  ErrorRecord record;
  EXPECT_FALSE(ring.errorFlag());
  EXPECT_FALSE(ring.popError(record));
  EXPECT_FALSE(record.signal);
  ring.pushError(numbered(9));
  EXPECT_TRUE(ring.errorFlag());
  // A pop that takes a record leaves the flag set, even when it empties the ring.
  EXPECT_NE(std::string(ring.popErrorText()), "");
  EXPECT_TRUE(ring.errorFlag());
  EXPECT_STREQ(ring.popErrorText(), "");
  EXPECT_FALSE(ring.errorFlag());
}

TEST(ErrorRing, StaysFirstInFirstOutAcrossManyWraps) {
  ErrorRing ring;
  std::deque<uint16_t> model;  // what should be waiting, oldest first
  std::mt19937 random(7);
  uint16_t next = 0;
  for (int step = 0; step < 5000; ++step) {
    // Seed 7 makes the run repeatable. About two of every three steps push, so the ring fills and
    // wraps often.
    if (random() % 3 != 0) {
      ring.pushError(numbered(next));
      model.push_back(next++);
      // Mirrors the ring's overflow, where the oldest waiting record is dropped.
      if (model.size() > 64) model.pop_front();
      continue;
    }
    ErrorRecord record;
    bool taken = ring.popError(record);
    ASSERT_EQ(taken, !model.empty()) << "step " << step;
    if (!taken) continue;
    ASSERT_EQ(record.slave, model.front()) << "step " << step;
    model.pop_front();
  }
}

TEST(ErrorRing, PushOperationsFillTheirRecords) {
  ErrorRing ring;
  WallTime before = currentTime();
  ring.pushSdoError(1, 0x1018, 2, 0x06020000);
  ring.pushSdoInfoError(2, 0x2000, 3, 0x06090011);
  ring.pushPacketError(3, 0x1C12, 4, kPacketBufferTooSmall);
  ring.pushEmergency(4, 0x8130, 0x11, 0x22, 0x3344, 0x5566);
  ring.pushMailboxError(5, 0x0002);
  ring.pushSoeError(6, 0x0020, 0x7004);
  WallTime after = currentTime();

  ErrorRecord r[6];
  // Records come out in push order, one per push operation.
  for (ErrorRecord& record : r) ASSERT_TRUE(ring.popError(record));
  const ErrorType types[] = {ErrorType::SdoError,  ErrorType::SdoInfoError, ErrorType::PacketError,
                             ErrorType::Emergency, ErrorType::MailboxError, ErrorType::SoeError};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r[i].type, types[i]);
    EXPECT_EQ(r[i].slave, i + 1);
    if (types[i] == ErrorType::SdoInfoError) {
      EXPECT_EQ(r[i].seconds, 0u);  // SDO information errors carry no time
      EXPECT_EQ(r[i].microseconds, 0u);
    } else {
      // The stamp must lie between the two clock reads; only seconds are compared.
      EXPECT_GE(r[i].seconds, before.seconds);
      EXPECT_LE(r[i].seconds, after.seconds);
    }
  }
  EXPECT_EQ(r[0].index, 0x1018);
  EXPECT_EQ(r[0].subIndex, 2);
  EXPECT_EQ(r[0].abortCode, 0x06020000);
  EXPECT_EQ(r[1].index, 0x2000);
  EXPECT_EQ(r[1].subIndex, 3);
  EXPECT_EQ(r[1].abortCode, 0x06090011);
  EXPECT_EQ(r[2].index, 0x1C12);
  EXPECT_EQ(r[2].subIndex, 4);
  EXPECT_EQ(r[2].errorCode, kPacketBufferTooSmall);
  EXPECT_EQ(r[3].errorCode, 0x8130);
  EXPECT_EQ(r[3].errorRegister, 0x11);
  EXPECT_EQ(r[3].dataByte, 0x22);
  EXPECT_EQ(r[3].word1, 0x3344);
  EXPECT_EQ(r[3].word2, 0x5566);
  EXPECT_EQ(r[4].errorCode, 0x0002);
  EXPECT_EQ(r[5].index, 0x0020);
  EXPECT_EQ(r[5].errorCode, 0x7004);
}

}  // namespace
}  // namespace orvx
