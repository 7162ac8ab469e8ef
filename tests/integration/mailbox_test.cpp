// Mailbox services against the virtual segment's CoE, FoE and SoE servers: every SDO transfer
// form both ways with sizes around each boundary, complete access, SDO information, the errors
// slaves report, and file transfer and IDN reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "master/coe_info.h"
#include "master/coe_sdo.h"
#include "master/datagram_services.h"
#include "master/foe.h"
#include "master/master_timing.h"
#include "master/scan.h"
#include "master/soe.h"
#include "master/state.h"
#include "master_fixture.h"

namespace orvx::testing {
namespace {

// Every SDO exchange here uses this timeout. On the virtual clock a long wait costs no real time.
constexpr uint32_t kTimeout = 700000;
// This is the length of object 0x2004's text. `UploadIntoATooSmallBufferIsAPacketError` reads it
// with one byte less to force a segmented upload into a short buffer.
constexpr int kTextSize = 200;
// This is both the read capacity for domain 0x2005 and the size of the large domain transfers.
constexpr int kDomainSize = 65536;

using Bytes = std::vector<uint8_t>;

// Wraps `sdoRead`/`sdoWrite` so a test names only index, sub-index and data. Slave 1 is the
// default, and failure shows up as an empty result or a zero count.
class MailboxTest : public MasterFixture {
 protected:
  // Scans a segment and waits until every slave is in PRE-OP.
  void scan(const std::string& segment, int expected = 1) {
    // These are `ASSERT_`s in a void helper, so a failure ends only `scan()`. The calling test
    // goes on.
    start(segment);
    ASSERT_EQ(configInit(*context, false), expected);
    ASSERT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  }

  Bytes read(uint16_t index, uint8_t sub, int capacity, bool complete = false, int* wkc = nullptr,
             uint16_t slave = 1) {
    Bytes buffer(capacity);
    // `size` goes in as the buffer's capacity. After a positive result it holds the received
    // length, which the resize below relies on.
    int size = capacity;
    const int result =
        sdoRead(*context, slave, index, sub, complete, size, buffer.data(), kTimeout);
    if (wkc) *wkc = result;
    // Any result of 0 or less yields an empty vector. That is how tests detect a failed upload
    // without checking the count.
    buffer.resize(result > 0 ? size : 0);
    return buffer;
  }

  // Always targets slave 1. Callers treat a result above 0 as success and 0 as failure.
  int write(uint16_t index, uint8_t sub, const Bytes& data, bool complete = false) {
    return sdoWrite(*context, 1, index, sub, complete, static_cast<int>(data.size()), data.data(),
                    kTimeout);
  }

  // The next error record, or a record of type -1 when the ring is empty.
  ErrorRecord nextError() {
    // A default ErrorRecord is returned whether or not the pop succeeded. On an empty ring the
    // type is set to -1, which tests compare after casting to int, as
    // `WrongRepliesAndSilenceEndTheTransfer` does.
    ErrorRecord record{};
    if (!context->errors.popError(record)) record.type = static_cast<ErrorType>(-1);
    return record;
  }
};

// Letters repeat A..Z. For example, position 27 gives 27 % 26 = 1, which is 'B'.
Bytes textPattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
  return bytes;
}

// CRC-32 as zip files have it (reflected, polynomial 0xEDB88320), to compare files.
uint32_t crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : data) {
    crc ^= byte;
    // `0u - (crc & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is XORed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  // The final inversion pairs with the 0xFFFFFFFF start value.
  return ~crc;
}

// The sum wraps to 8 bits. For example, first 3 and step 7 at i = 37 give 3 + 259 = 262, stored as
// 6.
Bytes counting(size_t size, uint8_t first, uint8_t step) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + step * i);
  return bytes;
}

// Each read offers 4 bytes, and the returned length follows the object's width: 1, 2, 4 and 4
// bytes.
TEST_F(MailboxTest, ExpeditedUploadsOfEveryWidth) {
  scan("slave coe\n");
  EXPECT_EQ(read(0x2000, 0, 4), (Bytes{0x12}));
  EXPECT_EQ(read(0x2001, 0, 4), (Bytes{0x56, 0x34}));
  EXPECT_EQ(read(0x2002, 0, 4), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
  EXPECT_EQ(read(0x2003, 0, 4), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(context->errors.errorFlag());
}

// An expedited exchange in round trips (frames): the read mailbox and the write mailbox looked at
// together, the request, the reply's status and the reply itself. A later exchange finds the
// same.
TEST_F(MailboxTest, ExpeditedExchangesTakeFourRoundTrips) {
  // `framesIn` counts the frames the segment received, so the difference across one exchange is
  // its round trips.
  scan("slave coe\n");
  const auto frames = [&] {
    return bus->withSegment([](sim::Segment& segment) { return segment.stats().framesIn; });
  };
  // Three rounds show the count stays at four after the first exchange too.
  for (int exchange = 0; exchange < 3; ++exchange) {
    const uint64_t before = frames();
    EXPECT_EQ(read(0x2002, 0, 4), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
    EXPECT_EQ(frames() - before, 4u) << "upload " << exchange;
    const uint64_t beforeWrite = frames();
    // Writing back the value just read leaves the object unchanged for the next round's
    // comparison.
    EXPECT_GT(write(0x2002, 0, {0xDE, 0xBC, 0x9A, 0x78}), 0);
    EXPECT_EQ(frames() - beforeWrite, 4u) << "download " << exchange;
  }
}

TEST_F(MailboxTest, UploadIntoATooSmallBufferIsAPacketError) {
  scan("slave coe\n");
  // The -99 sentinel proves the helper really stored a 0.
  int wkc = -99;
  // A capacity of 1 is too small for the 2-byte object 0x2001.
  EXPECT_TRUE(read(0x2001, 0, 1, false, &wkc).empty());
  EXPECT_EQ(wkc, 0);
  const ErrorRecord error = nextError();
  EXPECT_EQ(error.type, ErrorType::PacketError);
  EXPECT_EQ(error.errorCode, kPacketBufferTooSmall);
  EXPECT_EQ(error.index, 0x2001);
  // 199 bytes for the 200-byte text takes the non-expedited path.
  EXPECT_TRUE(read(0x2004, 0, kTextSize - 1, false, &wkc).empty()) << "normal transfer too";
  EXPECT_EQ(nextError().errorCode, kPacketBufferTooSmall);
}

// A 200-byte object read through mailboxes around the size at which it fits one response.
class UploadSizes : public MailboxTest, public ::testing::WithParamInterface<int> {};

TEST_P(UploadSizes, TextArrivesWhole) {
  // The parameter sets the mailbox size, so the same 200 bytes arrive in one response or in
  // several segments.
  scan("slave coe mbx=" + std::to_string(GetParam()) + "\n");
  EXPECT_EQ(read(0x2004, 0, 1000), textPattern(kTextSize));
  EXPECT_FALSE(context->errors.errorFlag());
}

// 216: fits exactly; 215: one byte more; then segments ending with 0..6 unused bytes.
INSTANTIATE_TEST_SUITE_P(AroundOneMailbox, UploadSizes,
                         ::testing::Values(216, 215, 214, 213, 212, 211, 210, 209, 100, 64));

TEST_F(MailboxTest, LargeDomainUploadsAndDownloadsInManySegments) {
  scan("slave coe\n");
  // The domain starts filled with `counting(size, 3, 7)`. A different pattern (1, 13) is then
  // written, so the read-back proves the write.
  EXPECT_EQ(read(0x2005, 0, kDomainSize), counting(kDomainSize, 3, 7));
  const Bytes data = counting(kDomainSize, 1, 13);
  EXPECT_GT(write(0x2005, 0, data), 0);
  EXPECT_EQ(read(0x2005, 0, kDomainSize), data);
}

// Downloads of sizes around the first request's capacity (mailbox - 16) and the segments'.
class DownloadSizes : public MailboxTest, public ::testing::WithParamInterface<int> {};

TEST_P(DownloadSizes, DomainReadsBackWhatWasWritten) {
  // With a 64-byte mailbox the first download request carries 64 - 16 = 48 bytes.
  constexpr int kMailbox = 64;
  scan("slave coe mbx=" + std::to_string(kMailbox) + "\n");
  const int size = GetParam();
  // The start value 0x40 and step 3 differ from the domain's initial contents.
  const Bytes data = counting(size, 0x40, 3);
  EXPECT_GT(write(0x2005, 0, data), 0) << size;
  EXPECT_EQ(read(0x2005, 0, kDomainSize), data) << size;
}

// 5 stays far below the first request's 48 bytes, 47/48/49 straddle it, the later sizes fall
// around the following segments' limits, and 1000 needs many segments.
INSTANTIATE_TEST_SUITE_P(AroundEachBoundary, DownloadSizes,
                         ::testing::Values(5, 47, 48, 49, 48 + 54, 48 + 55, 48 + 56, 48 + 61,
                                           48 + 108, 48 + 109, 1000));

TEST_F(MailboxTest, ExpeditedDownloadsOfOneToFourBytes) {
  scan("slave coe\n");
  EXPECT_GT(write(0x2000, 0, {0x5A}), 0);
  EXPECT_EQ(read(0x2000, 0, 4), (Bytes{0x5A}));
  EXPECT_GT(write(0x2001, 0, {0x01, 0x02}), 0);
  EXPECT_EQ(read(0x2001, 0, 4), (Bytes{0x01, 0x02}));
  EXPECT_GT(write(0x2002, 0, {0x0A, 0x0B, 0x0C, 0x0D}), 0);
  EXPECT_EQ(read(0x2002, 0, 4), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
  // Three bytes go into the domain, and a 16-byte read returns exactly three, so the length
  // follows the last write.
  EXPECT_GT(write(0x2005, 0, {1, 2, 3}), 0);
  EXPECT_EQ(read(0x2005, 0, 16), (Bytes{1, 2, 3}));
}

TEST_F(MailboxTest, CompleteAccessMovesAWholeRecord) {
  scan("slave coe\n");
  // Sub-index 0 travels as 16 bits, then the entries packed.
  const Bytes record = {0x04, 0x00, 0x11, 0x22, 0x22, 0x33, 0x33,
                        0x33, 0x33, 0xFC, 0xFF, 0xFF, 0xFF};
  // `complete = true` with sub-index 0 moves the whole record. The entries are 1, 2, 4 and 4 bytes
  // wide.
  EXPECT_EQ(read(0x2008, 0, 64, true), record);
  const Bytes changed = {0x04, 0x00, 0xA1, 0xB2, 0xB3, 0xC4, 0xC5,
                         0xC6, 0xC7, 0x01, 0x02, 0x03, 0x04};
  EXPECT_GT(write(0x2008, 0, changed, true), 0);
  EXPECT_EQ(read(0x2008, 0, 64, true), changed);
  // Read alone, sub-index 2 gives B2 B3, the two bytes after sub 1's single byte in the changed
  // record.
  EXPECT_EQ(read(0x2008, 2, 4), (Bytes{0xB2, 0xB3}));
}

TEST_F(MailboxTest, CountersRunFromOneToSevenAndWrap) {
  scan("slave coe\n");
  std::vector<int> counters;
  for (int i = 0; i < 9; ++i) {
    read(0x2000, 0, 4);
    // Each value is the counter after one exchange. After 7 it wraps to 1, never 0.
    counters.push_back(context->slaves[1].mailboxCounter);
  }
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2}));
}

TEST_F(MailboxTest, AbortsArePushedWithSlaveIndexSubIndexAndCode) {
  scan("slave coe\n");
  struct Case {
    uint16_t index;
    uint8_t sub;
    bool write;
    uint32_t code;
  } cases[] = {{0x5555, 0, false, 0x06020000},
               {0x2008, 9, false, 0x06090011},
               {0x2007, 0, false, 0x06010001},
               {0x2006, 0, true, 0x06010002},
               {0x2001, 0, true, 0x06070012}};
  for (const Case& c : cases) {
    // The immediately invoked lambda lets both branches of the conditional produce an int result.
    const int result = c.write ? write(c.index, c.sub, Bytes{1, 2, 3, 4}) : [&] {
      int wkc = 0;
      read(c.index, c.sub, 4, false, &wkc);
      return wkc;
    }();
    EXPECT_EQ(result, 0) << std::hex << c.index;
    const ErrorRecord error = nextError();
    EXPECT_EQ(error.type, ErrorType::SdoError) << std::hex << c.index;
    EXPECT_EQ(error.slave, 1);
    EXPECT_EQ(error.index, c.index);
    EXPECT_EQ(error.subIndex, c.sub);
    EXPECT_EQ(static_cast<uint32_t>(error.abortCode), c.code) << std::hex << c.index;
  }
  // Makes the slave abort with this code. The otherwise valid one-byte write to 0x2000 must
  // therefore fail and report it.
  control("sdo-abort 1 0x08000020");
  EXPECT_EQ(write(0x2000, 0, {1}), 0);
  EXPECT_EQ(static_cast<uint32_t>(nextError().abortCode), 0x08000020u);
}

TEST_F(MailboxTest, EmergencyBeforeTheResponseIsLoggedAndTheResponseReturned) {
  scan("slave coe\n");
  // The emergency arrives ahead of the reply. The read must still return the value, and the
  // emergency must be queued as an error.
  control("emergency 1 0x8110 before-response");
  EXPECT_EQ(read(0x2001, 0, 4), (Bytes{0x56, 0x34}));
  const ErrorRecord error = nextError();
  EXPECT_EQ(error.type, ErrorType::Emergency);
  EXPECT_EQ(error.slave, 1);
  EXPECT_EQ(error.errorCode, 0x8110);
}

TEST_F(MailboxTest, LostReadMailboxIsFetchedAgainByTheRepeatRequest) {
  scan("slave coe\n");
  control("mbx-lose-read 1");
  EXPECT_EQ(read(0x2002, 0, 4), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
  EXPECT_FALSE(context->errors.errorFlag());
}

TEST_F(MailboxTest, WrongRepliesAndSilenceEndTheTransfer) {
  // The second slave has no mailbox and is used at the end.
  scan("slave coe\nslave plain\n", 2);
  control("mbx-wrong-reply 1 index");
  int wkc = -99;
  EXPECT_TRUE(read(0x2001, 0, 4, false, &wkc).empty());
  EXPECT_EQ(wkc, 0);
  EXPECT_EQ(nextError().errorCode, kPacketWrongReply);
  control("mbx-silent 1 on");
  Bytes buffer(4);
  int size = 4;
  const uint64_t before = clock.peek();
  // Uses a 50000 timeout instead of `kTimeout`, so the elapsed virtual time can be bounded below.
  EXPECT_LE(sdoRead(*context, 1, 0x2001, 0, false, size, buffer.data(), 50000), 0);
  // The wrong reply left the right one owed: the next exchange first waits for it up to
  // timeoutSafe, then awaits its own reply for the whole timeout and not longer.
  EXPECT_GE(clock.peek() - before, 50000u) << "the reply is awaited for the whole timeout";
  EXPECT_LT(clock.peek() - before, 51000u + timeoutSafe) << "and not longer";
  EXPECT_EQ(static_cast<int>(nextError().type), -1) << "silence pushes nothing";
  // A slave without mailbox: nothing is sent at all.
  EXPECT_EQ(sdoRead(*context, 2, 0x1000, 0, false, size, buffer.data(), kTimeout), 0);
  EXPECT_EQ(sdoWrite(*context, 2, 0x1000, 0, false, 4, buffer.data(), kTimeout), 0);
}

TEST_F(MailboxTest, ObjectDictionaryIsListedAndDescribed) {
  scan("slave coe mbx=64\n");
  auto list = std::make_unique<ObjectList>();
  ASSERT_GT(readObjectList(*context, 1, *list), 0);
  // Far more indexes than one 64-byte mailbox holds: several fragments were joined.
  ASSERT_GT(list->entries, 100);
  int record = -1;
  for (int i = 0; i < list->entries; ++i) {
    if (list->objects[i].index == 0x2008) record = i;
  }
  ASSERT_GE(record, 0);
  // Takes the position found in the list, not the object index 0x2008.
  ASSERT_GT(readObjectDescription(*context, record, *list), 0);
  EXPECT_STREQ(list->objects[record].name, "Record");
  EXPECT_EQ(list->objects[record].maxSubIndex, 4);
  EXPECT_EQ(list->objects[record].objectCode, 9);
  auto entries = std::make_unique<EntryList>();
  ASSERT_GT(readObjectEntries(*context, record, *list, *entries), 0);
  // Five entries are sub-index 0 plus the four sub-indexes given by `maxSubIndex`.
  EXPECT_EQ(entries->entries, 5);
  EXPECT_STREQ(entries->subIndex[2].name, "U16");
  EXPECT_EQ(entries->subIndex[2].bitLength, 16);
  EXPECT_EQ(entries->subIndex[3].dataType, 7);
}

class FoeTest : public MailboxTest {
 protected:
  void SetUp() override {
    scan("slave coe boot=1 mbx=128\n");
    // Station 0x1001 is addressed directly. INIT is requested first, since BOOT is entered only
    // from INIT.
    ASSERT_EQ(fpwrw(port, 0x1001, ecat::reg::kAlControl, ecat::al::kInit, timeoutReturn3), 1);
    ASSERT_EQ(stateCheck(*context, 1, ecat::al::kInit, timeoutState), ecat::al::kInit);
    ASSERT_EQ(fpwrw(port, 0x1001, ecat::reg::kAlControl, ecat::al::kBoot, timeoutReturn3), 1);
    ASSERT_EQ(stateCheck(*context, 1, ecat::al::kBoot, timeoutState), ecat::al::kBoot);
  }
  // `foeWrite` is given a fixed file name, password 0 and a long timeout, enough for a 300 KiB
  // file.
  int send(const Bytes& file) {
    return foeWrite(*context, 1, "firmware.bin", 0, static_cast<int>(file.size()), file.data(),
                    2000000);
  }
  // The slave's copy of the last file: "ok name=... size=N crc32=0x... complete=yes|no".
  std::string received() { return bus->command("foe-file 1"); }
};

TEST_F(FoeTest, FilesArriveByteForByte) {
  // Data bytes per FoE packet in a 128-byte mailbox, which is 116.
  constexpr int kPacket = 128 - 12;
  // Sizes 0, 348 (three full packets), 349 (one byte over) and 307200.
  for (int size : {0, 3 * kPacket, 3 * kPacket + 1, 300 * 1024}) {
    const Bytes file = counting(size, 7, 11);
    EXPECT_GT(send(file), 0) << size;
    const std::string reply = received();
    char expected[80];
    std::snprintf(expected, sizeof expected, "size=%d crc32=0x%08X complete=yes", size,
                  crc32(file));
    // Only the size, checksum and completion part of the slave's report is matched.
    EXPECT_NE(reply.find(expected), std::string::npos) << reply;
  }
}

TEST_F(FoeTest, FaultsGiveTheirCodes) {
  const Bytes file = counting(500, 1, 1);
  // The slave reports busy twice. The master must resend the packet and still succeed.
  control("foe-fault 1 busy 2");
  EXPECT_GT(send(file), 0) << "a busy slave is given the packet again";
  control("foe-fault 1 error 0x8001");
  EXPECT_EQ(send(file), kFoeFileNotFound);
  control("foe-fault 1 error 0x8003");
  EXPECT_EQ(send(file), kFoeSlaveError);
  control("foe-fault 1 wrong-ack");
  EXPECT_EQ(send(file), kFoeWrongPacket);
}

TEST_F(MailboxTest, SoeValueLongerThanTheBufferIsCut) {
  scan("slave soe-drive\n");
  uint8_t list[132] = {};
  int size = sizeof list;
  // The 132-byte read establishes the value's full length and its first bytes.
  ASSERT_GT(soeRead(*context, 1, 0, kSoeElementValue, 16, size, list, kTimeout), 0);
  ASSERT_GE(size, 4);
  const int full = size;
  uint8_t small[3] = {};
  size = sizeof small;
  // With a 3-byte buffer the value is cut: `size` comes back as 3 and the call still succeeds.
  ASSERT_GT(soeRead(*context, 1, 0, kSoeElementValue, 16, size, small, kTimeout), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(Bytes(small, small + 3), Bytes(list, list + 3));
  EXPECT_GT(full, 3);
  size = sizeof list;
  // IDN 9999 fails with 0 and queues an SoE error.
  EXPECT_EQ(soeRead(*context, 1, 0, kSoeElementValue, 9999, size, list, kTimeout), 0);
  const ErrorRecord error = nextError();
  EXPECT_EQ(error.type, ErrorType::SoeError);
  EXPECT_EQ(error.errorCode, 0x1001);
}

}  // namespace
}  // namespace orvx::testing
