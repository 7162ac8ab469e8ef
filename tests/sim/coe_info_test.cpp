// SDO information over real frames: the object list in fragments, object and entry
// descriptions, and SDO-information errors.
#include <gtest/gtest.h>

#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// CoE data of an SDO-information request.
std::vector<uint8_t> infoRequest(uint8_t opcode, std::vector<uint8_t> data) {
  // The 6-byte header: bytes 0-1 are the CoE header with service 8 in the top nibble of byte 1,
  // byte 2 is the opcode, and bytes 4-5 are fragments left, which stay zero in a request.
  std::vector<uint8_t> d(6 + data.size());
  d[1] = 0x80;  // service 8
  d[2] = opcode;
  std::copy(data.begin(), data.end(), d.begin() + 6);
  return d;
}

// An SDO-information reply split into its header fields and its data.
struct Info {
  uint8_t opcode = 0;  // without the incomplete bit
  bool incomplete = false;
  uint16_t fragmentsLeft = 0;
  std::vector<uint8_t> data;  // after the 4-byte information header
};

Info info(const MailboxReply& r) {
  Info i;
  EXPECT_EQ(r.type, mbx::kTypeCoe);
  EXPECT_GE(r.data.size(), 6u);
  // A short reply leaves opcode 0, so the caller's opcode check fails instead of reading out of
  // range.
  if (r.data.size() < 6) return i;
  EXPECT_EQ(r.data[1] >> 4, coe_service::kSdoInfo);
  i.opcode = r.data[2] & 0x7F;
  i.incomplete = (r.data[2] & 0x80) != 0;
  i.fragmentsLeft = get16(&r.data[4]);
  i.data.assign(r.data.begin() + 6, r.data.end());
  return i;
}

// Reads the whole object list of `listType`; checks the fragment rules on the way.
std::vector<uint16_t> objectList(MailboxBench& b, uint16_t listType, size_t& fragments) {
  EXPECT_EQ(b.send(mbx::kTypeCoe, infoRequest(1, {static_cast<uint8_t>(listType), 0})), 1);
  std::vector<uint16_t> words;
  fragments = 0;
  // The loop runs at least once, because fragments starts at 0, and continues while the incomplete
  // bit is set. It counts each fragment received.
  for (Info i; fragments == 0 || i.incomplete; ++fragments) {
    const MailboxReply r = b.receive();
    EXPECT_EQ(r.wkc, 1);
    if (r.wkc != 1) break;
    // Keeps the previous fragment's count, so each fragment can be checked to be exactly one
    // lower.
    const uint16_t before = i.fragmentsLeft;
    i = info(r);
    EXPECT_EQ(i.opcode, 2);
    if (fragments > 0) {
      EXPECT_EQ(i.fragmentsLeft + 1, before) << "counts down";
    }
    EXPECT_EQ(i.incomplete, i.fragmentsLeft != 0);
    // A trailing odd byte is ignored; the list is made of 16-bit words.
    for (size_t at = 0; at + 1 < i.data.size(); at += 2) words.push_back(get16(&i.data[at]));
  }
  EXPECT_FALSE(b.replyWaiting());
  if (words.empty()) return words;
  EXPECT_EQ(words.front(), listType) << "the first fragment carries the list type";
  // Drops the leading list-type word so the caller gets only indexes.
  return {words.begin() + 1, words.end()};
}

TEST(SdoInformation, ListsAllObjectsInAsManyFragmentsAsTheMailboxNeeds) {
  for (const uint16_t m : {uint16_t{128}, uint16_t{1486}}) {
    SCOPED_TRACE(m);
    MailboxBench b(coeModel("coe", m));
    size_t fragments = 0;
    const std::vector<uint16_t> all = objectList(b, 1, fragments);
    EXPECT_EQ(all, dictionaryOf(b.esc())->list(1));
    // At 128 bytes one fragment holds (128 - 14) / 2 = 57 words, so a longer list must be split.
    EXPECT_GT(all.size(), (128u - 14) / 2) << "more than one fragment holds at 128 bytes";
    // Each fragment carries (m - 12) / 2 words, 58 at m = 128. The count includes the leading
    // list-type word, so the fragment count is ceil((n + 1) / 58).
    const size_t perFragment = (m - 12u) / 2;
    EXPECT_EQ(fragments, (all.size() + 1 + perFragment - 1) / perFragment);
  }
}

TEST(SdoInformation, ListTypesFilterAndTypeZeroCountsTheLists) {
  MailboxBench b(coeModel());
  const ObjectDictionary& d = *dictionaryOf(b.esc());
  size_t fragments = 0;
  const std::vector<uint16_t> counts = objectList(b, 0, fragments);
  // List type 0 answers with five counts, one for each list type from 1 to 5.
  ASSERT_EQ(counts.size(), 5u);
  for (uint16_t type = 1; type <= 5; ++type) EXPECT_EQ(counts[type - 1], d.list(type).size());
  EXPECT_EQ(objectList(b, 2, fragments), (std::vector<uint16_t>{0x7000}));
  EXPECT_EQ(objectList(b, 3, fragments), (std::vector<uint16_t>{0x6000}));
  EXPECT_EQ(objectList(b, 4, fragments).size(), 96u);
}

TEST(SdoInformation, DescribesObjectsAndEntries) {
  MailboxBench b(coeModel());
  // Opcode 3 asks for the description of object 0x1018, index in little-endian order. The answer
  // is opcode 4: index, data type, max sub-index, object code, then the name.
  const Info identity = info(b.exchange(mbx::kTypeCoe, infoRequest(3, {0x18, 0x10})));
  EXPECT_EQ(identity.opcode, 4);
  ASSERT_GE(identity.data.size(), 6u);
  EXPECT_EQ(get16(&identity.data[0]), 0x1018);
  EXPECT_EQ(get16(&identity.data[2]), coe_type::kIdentity);
  EXPECT_EQ(identity.data[4], 4) << "max sub-index";
  EXPECT_EQ(identity.data[5], 9) << "RECORD";
  EXPECT_EQ(std::string(identity.data.begin() + 6, identity.data.end()), "Identity");

  struct Case {
    uint16_t index;
    uint8_t subIndex;
    uint16_t type;
    uint16_t bits;
    uint16_t access;
    std::string name;
  };
  const Case cases[] = {
      {0x1018, 1, coe_type::kUnsigned32, 32, 0x0007, "Vendor ID"},
      {0x2004, 0, coe_type::kVisibleString, 1600, 0x003F, "Text"},
      {0x2005, 0, coe_type::kDomain, 0, 0x003F, "Domain"},
      {0x2007, 0, coe_type::kUnsigned32, 32, 0x0038, "Write only"},
      {0x200C, 0, coe_type::kUnsigned16, 16, 0x000F, "PRE-OP setting"},
      {0x2009, 3, coe_type::kBoolean, 1, 0x003F, "Flag 3"},
      {0x6000, 2, coe_type::kUnsigned32, 32, 0x0087, "Counter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opcode 5 asks for an entry description. The answer is opcode 6: index, sub-index, value
    // info, data type, bit length, access, then the name.
    const Info e = info(b.exchange(
        mbx::kTypeCoe, infoRequest(5, {static_cast<uint8_t>(c.index),
                                       static_cast<uint8_t>(c.index >> 8), c.subIndex, 0x07})));
    EXPECT_EQ(e.opcode, 6);
    ASSERT_GE(e.data.size(), 10u);
    EXPECT_EQ(get16(&e.data[0]), c.index);
    EXPECT_EQ(e.data[2], c.subIndex);
    EXPECT_EQ(e.data[3], 0) << "no optional value information";
    EXPECT_EQ(get16(&e.data[4]), c.type);
    EXPECT_EQ(get16(&e.data[6]), c.bits);
    EXPECT_EQ(get16(&e.data[8]), c.access);
    EXPECT_EQ(std::string(e.data.begin() + 10, e.data.end()), c.name);
  }
}

TEST(SdoInformation, AnswersMissingObjectsAndEntriesWithInformationErrors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> request;
    uint32_t code;
  };
  // A request opcode that is not one of the request opcodes is refused the same way as an unknown
  // list type.
  const Case cases[] = {
      {"object description", infoRequest(3, {0xFF, 0x5F}), 0x06020000},
      {"entry of a missing object", infoRequest(5, {0xFF, 0x5F, 0, 7}), 0x06020000},
      {"missing entry", infoRequest(5, {0x18, 0x10, 5, 7}), 0x06090011},
      {"list type 6", infoRequest(1, {6, 0}), 0x05040001},
      {"a response opcode", infoRequest(2, {1, 0}), 0x05040001},
  };
  MailboxBench b(coeModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MailboxReply r = b.exchange(mbx::kTypeCoe, c.request);
    const Info i = info(r);
    // Errors answer with opcode 7 and exactly one 4-byte code.
    EXPECT_EQ(i.opcode, 7);
    EXPECT_FALSE(i.incomplete);
    ASSERT_EQ(i.data.size(), 4u);
    EXPECT_EQ(get32(i.data.data()), c.code);
  }
}

}  // namespace
}  // namespace orvx::sim::test
