// The CoE SDO server over real frames: every transfer form in both directions at the sizes
// around each boundary, complete access, aborts, emergencies and the SDO faults.
#include <gtest/gtest.h>

#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// The variable-length object that the transfer tests fill with every size.
constexpr uint16_t kDomain = 0x2005;

std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Adding i >> 8 makes the pattern differ past 256 bytes, and a different seed per size keeps
  // leftovers from one transfer out of the next.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 31 * i + (i >> 8));
  return v;
}

// Sizes around every boundary of mailbox size M: expedited 1..4, the first normal response
// (M - 16 bytes of data), one byte more, and segments of M - 9 bytes with 0..6 unused bytes in
// the last one.
std::vector<size_t> boundarySizes(size_t m) {
  // m - 16 + 2 * (m - 9) + last fills the first response and two full segments, then puts 1-7
  // bytes in a third. For m = 128 that gives 351 to 357 bytes.
  std::vector<size_t> sizes = {0, 1, 2, 3, 4, 5, m - 17, m - 16, m - 15};
  for (size_t last = 1; last <= 7; ++last) sizes.push_back(m - 16 + 2 * (m - 9) + last);
  sizes.push_back(20000);
  return sizes;
}

// What the replies of an upload of `size` bytes at mailbox size `m` must look like.
void expectUploadShape(const Transfer& t, size_t size, size_t m) {
  const SdoFields first = sdoFields(t.replies.front());
  EXPECT_EQ(first.service, coe_service::kSdoResponse);
  if (size >= 1 && size <= 4) {
    // An expedited response has bits 2-3 set to the number of unused bytes, so a 3-byte value
    // gives 0x47. Size 0 is not expedited; it goes the normal way with size word 0 and no data.
    EXPECT_EQ(first.command, 0x43 | ((4 - size) << 2));
    EXPECT_EQ(t.replies.front().length, 10);
    return;
  }
  EXPECT_EQ(first.command, 0x41);
  EXPECT_EQ(first.word, size);
  // The first response carries at most m - 16 data bytes after its 10-byte header.
  const size_t inFirst = std::min(size, m - 16);
  EXPECT_EQ(t.replies.front().length, 10 + inFirst);
  const size_t rest = size - inFirst;
  // Each segment holds m - 9 data bytes. For m = 40 the first response takes 24 bytes and each
  // segment 31.
  const size_t segments = (rest + (m - 9) - 1) / (m - 9);
  ASSERT_EQ(t.replies.size(), 1 + segments);
  for (size_t s = 0; s < segments; ++s) {
    const MailboxReply& r = t.replies[1 + s];
    const uint8_t command = r.data[2];
    const size_t piece = std::min(m - 9, rest - s * (m - 9));
    const bool last = s + 1 == segments;
    EXPECT_EQ(command & 0x10, (s % 2) * 0x10) << "toggle of segment " << s;
    EXPECT_EQ(command & 0x01, last ? 1 : 0);
    // A segment always carries at least 7 data bytes. Bits 1-3 give how many of those are unused
    // when the piece is shorter.
    EXPECT_EQ((command >> 1) & 7, piece < 7 ? 7 - piece : 0);
    EXPECT_EQ(r.length, std::max<size_t>(piece, 7) + 3);
  }
}

TEST(SdoTransfer, UploadsEverySizeInTheRightForm) {
  for (const uint16_t m : {uint16_t{128}, uint16_t{1486}, uint16_t{40}}) {
    MailboxBench b(coeModel("coe", m));
    for (const size_t size : boundarySizes(m)) {
      SCOPED_TRACE("mailbox " + std::to_string(m) + ", " + std::to_string(size) + " bytes");
      const std::vector<uint8_t> value = bytes(size, static_cast<uint8_t>(size));
      // The value is set directly in the dictionary, so only the upload path runs over frames.
      ASSERT_TRUE(dictionaryOf(b.esc())->setValue(kDomain, 0, value));
      const Transfer t = b.upload(kDomain, 0);
      ASSERT_EQ(t.abort, 0u);
      EXPECT_EQ(t.data, value);
      expectUploadShape(t, size, m);
    }
  }
}

TEST(SdoTransfer, DownloadsEverySizeAndAnswersEachStep) {
  for (const uint16_t m : {uint16_t{128}, uint16_t{1486}, uint16_t{40}}) {
    MailboxBench b(coeModel("coe", m));
    for (const size_t size : boundarySizes(m)) {
      SCOPED_TRACE("mailbox " + std::to_string(m) + ", " + std::to_string(size) + " bytes");
      const std::vector<uint8_t> value = bytes(size, static_cast<uint8_t>(size + 1));
      const Transfer t = b.download(kDomain, 0, value);
      ASSERT_EQ(t.abort, 0u);
      EXPECT_EQ(dictionaryOf(b.esc())->value(kDomain, 0), value);
      // The initiate gets 0x60. Each segment gets 0x20 with the toggle echoed, starting from 0.
      EXPECT_EQ(sdoFields(t.replies.front()).command, 0x60);
      EXPECT_EQ(sdoFields(t.replies.front()).index, kDomain);
      for (size_t s = 1; s < t.replies.size(); ++s) {
        EXPECT_EQ(t.replies[s].data[2], 0x20 | ((s - 1) % 2) * 0x10) << "segment " << s;
        EXPECT_EQ(t.replies[s].length, 10);
      }
    }
  }
}

TEST(SdoTransfer, FixedWidthObjectsTravelExpeditedBothWays) {
  struct Case {
    uint16_t index;
    std::vector<uint8_t> initial;
    std::vector<uint8_t> written;
  };
  const Case cases[] = {
      {0x2000, {0x12}, {0xA5}},
      {0x2001, {0x56, 0x34}, {0x01, 0x80}},
      {0x2002, {0xDE, 0xBC, 0x9A, 0x78}, {1, 2, 3, 4}},
      {0x2003, {0xFE, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x80}},
  };
  MailboxBench b(coeModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(b.upload(c.index, 0).data, c.initial);
    const Transfer w = b.download(c.index, 0, c.written);
    EXPECT_EQ(w.abort, 0u);
    EXPECT_EQ(sdoFields(w.replies.front()).command, 0x60);
    EXPECT_EQ(b.upload(c.index, 0).data, c.written);
  }
  // Expedited without a size: the entry takes the bytes it is wide.
  EXPECT_EQ(sdoFields(b.exchange(3, sdoRequest(0x22, 0x2001, 0, 0x11223344))).command, 0x60);
  EXPECT_EQ(b.upload(0x2001, 0).data, (std::vector<uint8_t>{0x44, 0x33}));
}

TEST(SdoTransfer, StringsAndDomainsTakeAnyLengthUpToTheirCapacity) {
  MailboxBench b(coeModel());
  const Transfer text = b.upload(0x2004, 0);
  ASSERT_EQ(text.data.size(), 200u);
  EXPECT_EQ(text.data[0], 'A');
  // The 200-character default runs through the alphabet: character i is 'A' + i % 26.
  EXPECT_EQ(text.data[199], 'A' + 199 % 26);
  const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(b.download(0x2004, 0, hello).abort, 0u);
  EXPECT_EQ(b.upload(0x2004, 0).data, hello);
  EXPECT_EQ(b.download(0x2004, 0, std::vector<uint8_t>(201, 'x')).abort, sdo_abort::kLengthTooHigh);
  // The domain holds up to 65536 bytes, the string up to 200.
  EXPECT_EQ(b.download(kDomain, 0, std::vector<uint8_t>(65537)).abort, sdo_abort::kLengthTooHigh);
  EXPECT_EQ(b.download(kDomain, 0, std::vector<uint8_t>(65536, 7)).abort, 0u);
}

TEST(SdoCompleteAccess, CarriesSubIndexZeroAsSixteenBitsAndPacksEntries) {
  MailboxBench b(coeModel());
  using V = std::vector<uint8_t>;
  // Complete access from sub-index 0 starts with the entry count as two bytes (4, 0), then packs
  // the entries back to back in 11 bytes. Starting from sub-index 1 leaves out the count.
  EXPECT_EQ(b.upload(0x2008, 0, true).data,
            (V{4, 0, 0x11, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33, 0xFC, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(b.upload(0x2008, 1, true).data,
            (V{0x11, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33, 0xFC, 0xFF, 0xFF, 0xFF}));
  // Eight 1-bit flags share a byte.
  EXPECT_EQ(b.upload(0x2009, 0, true).data, (V{10, 0, 0x55, 0x99, 0xAA, 0xAA}));
  // Flags are packed least significant bit first, so 0xF0 gives flag 1 = 0 and flag 5 = 1. Entry
  // 10 is 16 bits wide and reads back 02 03.
  EXPECT_EQ(b.download(0x2009, 0, V{10, 0, 0xF0, 0x01, 0x02, 0x03}, true).abort, 0u);
  EXPECT_EQ(b.upload(0x2009, 1, false).data, V{0});
  EXPECT_EQ(b.upload(0x2009, 5, false).data, V{1});
  EXPECT_EQ(b.upload(0x2009, 10, false).data, (V{0x02, 0x03}));
  // Written from sub-index 1, the data has no count, so entry 3 gets 3.
  EXPECT_EQ(b.download(0x2008, 1, V{1, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0}, true).abort, 0u);
  EXPECT_EQ(b.upload(0x2008, 3, false).data, (V{3, 0, 0, 0}));
  // The identity: read-only, so only its own values may be "written".
  const Transfer identity = b.upload(0x1018, 0, true);
  // The 18 bytes are the two-byte count plus four 32-bit entries, with the vendor ID at offset 2.
  ASSERT_EQ(identity.data.size(), 18u);
  EXPECT_EQ(get32(&identity.data[2]), b.segment.model(1).vendorId);
  EXPECT_EQ(b.download(0x1018, 0, identity.data, true).abort, 0u);
  V changed = identity.data;
  // Flipping one bit of the last entry turns the write into a change, which is refused as
  // read-only.
  changed[17] ^= 1;
  EXPECT_EQ(b.download(0x1018, 0, changed, true).abort, sdo_abort::kReadOnly);
}

TEST(SdoAborts, AnswerEveryFaultyRequestWithTheStandardCode) {
  struct Case {
    const char* name;
    std::vector<uint8_t> request;
    uint16_t index;
    uint8_t subIndex;
    uint32_t code;
  };
  using V = std::vector<uint8_t>;
  const Case cases[] = {
      {"upload of a missing object", sdoRequest(0x40, 0x5FFF, 0), 0x5FFF, 0, 0x06020000},
      {"download to a missing object", sdoRequest(0x2F, 0x5FFF, 0, 1), 0x5FFF, 0, 0x06020000},
      {"missing sub-index", sdoRequest(0x40, 0x2008, 9), 0x2008, 9, 0x06090011},
      {"read of write-only", sdoRequest(0x40, 0x2007, 0), 0x2007, 0, 0x06010001},
      {"write to read-only", sdoRequest(0x23, 0x2006, 0, 5), 0x2006, 0, 0x06010002},
      {"4 bytes into a u16", sdoRequest(0x23, 0x2001, 0, 5), 0x2001, 0, 0x06070012},
      {"1 byte into a u32", sdoRequest(0x2F, 0x2002, 0, 5), 0x2002, 0, 0x06070013},
      {"normal download, too long", sdoRequest(0x21, 0x2002, 0, 6, V(6)), 0x2002, 0, 0x06070012},
      {"command specifier 7", sdoRequest(0xE0, 0x2000, 0), 0x2000, 0, 0x05040001},
      {"segment without transfer", sdoRequest(0x60, 0, 0), 0, 0, 0x05040001},
      {"complete access to a VAR", sdoRequest(0x50, 0x2000, 0), 0x2000, 0, 0x06010004},
      {"complete access from 2", sdoRequest(0x50, 0x2008, 2), 0x2008, 2, 0x06010004},
      {"complete access too short", sdoRequest(0x31, 0x2008, 0, 12, V(12)), 0x2008, 0, 0x06070013},
      {"complete access too long", sdoRequest(0x31, 0x2008, 0, 14, V(14)), 0x2008, 0, 0x06070012},
  };
  MailboxBench b(coeModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MailboxReply r = b.exchange(mbx::kTypeCoe, c.request);
    const SdoFields f = sdoFields(r);
    // Every abort is a 10-byte reply with command 0x80 that repeats the index and sub-index of the
    // request, and gives 0 for a segment request that has none.
    EXPECT_EQ(r.length, 10);
    EXPECT_EQ(f.service, coe_service::kSdoRequest);  // aborts go as requests
    EXPECT_EQ(f.command, 0x80);
    EXPECT_EQ(f.index, c.index);
    EXPECT_EQ(f.subIndex, c.subIndex);
    EXPECT_EQ(f.word, c.code);
  }
}

TEST(SdoAborts, SegmentsEndOnAWrongToggleOrTheMastersAbort) {
  MailboxBench b(coeModel());
  ASSERT_EQ(sdoFields(b.exchange(3, sdoRequest(0x40, 0x2004, 0))).command, 0x41);
  // The first upload segment must carry toggle 0. The abort names the open transfer's index.
  const SdoFields wrong = sdoFields(b.exchange(3, sdoRequest(0x70, 0, 0)));  // toggle 1 first
  EXPECT_EQ(wrong.command, 0x80);
  EXPECT_EQ(wrong.index, 0x2004);
  EXPECT_EQ(wrong.word, 0x05030000u);
  // The abort closed the transfer, so a correct segment request is now refused as well.
  EXPECT_EQ(sdoFields(b.exchange(3, sdoRequest(0x60, 0, 0))).word, 0x05040001u) << "ended";

  // Opens a download of 1000 bytes that carries 100 of them.
  ASSERT_EQ(sdoFields(b.exchange(3, sdoRequest(0x21, kDomain, 0, 1000, bytes(100, 1)))).command,
            0x60);
  EXPECT_EQ(b.send(3, sdoRequest(0x80, kDomain, 0, 0x08000000)), 1);
  EXPECT_FALSE(b.replyWaiting()) << "an abort gets no answer";
  // The raw segment request finds no open transfer after the master's abort.
  EXPECT_EQ(sdoFields(b.exchange(3, {0x00, 0x20, 0x01, 1, 2, 3, 4, 5, 6, 7})).word, 0x05040001u);
  // The domain keeps the 65536 bytes it had before the transfer; the 100 buffered bytes are
  // dropped.
  EXPECT_EQ(dictionaryOf(b.esc())->value(kDomain, 0)->size(), 65536u) << "nothing committed";
}

TEST(SdoAccess, PreOpOnlyObjectsRefuseWritesInSafeOp) {
  MailboxBench pre(coeModel());
  EXPECT_EQ(pre.download(0x200C, 0, {9, 0}).abort, 0u);
  MailboxBench safe(coeModel(), al::kSafeOp);
  // In SafeOp the PreOp-only entry keeps its value 7, while an ordinary entry stays writable.
  EXPECT_EQ(safe.download(0x200C, 0, {9, 0}).abort, sdo_abort::kDeviceState);
  EXPECT_EQ(safe.upload(0x200C, 0).data, (std::vector<uint8_t>{7, 0}));
  EXPECT_EQ(safe.download(0x2001, 0, {9, 0}).abort, 0u);
}

TEST(SdoFaults, AbortNextAndWrongIndexActOnce) {
  MailboxBench b(coeModel());
  // The injected abort code answers a single request, and the following upload succeeds.
  coeOf(b.esc())->faults().abortNext = 0x08000020;
  const SdoFields aborted = sdoFields(b.exchange(3, sdoRequest(0x40, 0x2000, 0)));
  EXPECT_EQ(aborted.command, 0x80);
  EXPECT_EQ(aborted.word, 0x08000020u);
  EXPECT_EQ(b.upload(0x2000, 0).abort, 0u);
  coeOf(b.esc())->faults().wrongIndexNext = true;
  // The index is off by one only in the first answer after the flag is set.
  EXPECT_EQ(sdoFields(b.exchange(3, sdoRequest(0x40, 0x2000, 0))).index, 0x2001);
  EXPECT_EQ(sdoFields(b.exchange(3, sdoRequest(0x40, 0x2000, 0))).index, 0x2000);
}

TEST(Emergencies, GoOutAtOnceOrJustAheadOfTheNextResponse) {
  MailboxBench b(coeModel());
  CoeServer& coe = *coeOf(b.esc());
  // Not held: the emergency goes out at the next service. Byte 1 = 0x10 carries service 1,
  // followed by the code 0x8110 in little-endian order, the register 0x11 and five data bytes.
  coe.emergency({0x8110, 0x11, {1, 2, 3, 4, 5}}, false);
  b.mailbox().service(b.esc());
  const MailboxReply now = b.receive();
  ASSERT_EQ(now.wkc, 1);
  EXPECT_EQ(now.data, (std::vector<uint8_t>{0x00, 0x10, 0x10, 0x81, 0x11, 1, 2, 3, 4, 5}));

  // Held: no reply until a request comes. The emergency then precedes the SDO response, whose 0x4F
  // is 0x43 with three unused bytes for the one-byte object 0x2000.
  coe.emergency({0x2310, 0x02, {}}, true);
  b.mailbox().service(b.esc());
  EXPECT_FALSE(b.replyWaiting()) << "held for the next response";
  ASSERT_EQ(b.send(3, sdoRequest(0x40, 0x2000, 0)), 1);
  const MailboxReply first = b.receive();
  EXPECT_EQ(get16(&first.data[0]) >> 12, coe_service::kEmergency);
  EXPECT_EQ(get16(&first.data[2]), 0x2310);
  const MailboxReply second = b.receive();
  EXPECT_EQ(sdoFields(second).command, 0x4F);
}

}  // namespace
}  // namespace orvx::sim::test
