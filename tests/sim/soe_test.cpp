// The SoE server over real frames: IDN reads with element flags and drive numbers, lists and
// attributes as a master sizes a drive's process data from them, fragments and errors.
#include <gtest/gtest.h>

#include "sim/dictionary_catalog.h"
#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

std::vector<uint8_t> readRequest(uint8_t drive, uint8_t elements, uint16_t idn) {
  return {static_cast<uint8_t>(0x01 | (drive << 5)), elements, static_cast<uint8_t>(idn),
          static_cast<uint8_t>(idn >> 8)};
}

struct SoeReply {
  uint8_t head = 0;
  uint8_t elements = 0;
  uint16_t idn = 0;
  std::vector<uint8_t> data;
};

SoeReply soeReply(const MailboxReply& r) {
  SoeReply s;
  EXPECT_EQ(r.wkc, 1);
  EXPECT_EQ(r.type, mbx::kTypeSoe);
  if (r.data.size() < 4) return s;
  s.head = r.data[0];
  s.elements = r.data[1];
  s.idn = get16(&r.data[2]);
  s.data.assign(r.data.begin() + 4, r.data.end());
  return s;
}

// Reads an IDN as a master does: fragments until one without "incomplete". Checks that every
// fragment echoes drive and elements and that "fragments left" counts down to the IDN.
std::vector<uint8_t> readIdn(MailboxBench& b, uint8_t drive, uint8_t elements, uint16_t idn,
                             size_t* fragments = nullptr) {
  EXPECT_EQ(b.send(mbx::kTypeSoe, readRequest(drive, elements, idn)), 1);
  std::vector<uint8_t> value;
  size_t count = 0;
  for (SoeReply r; count == 0 || (r.head & 0x08); ++count) {
    const uint16_t before = r.idn;
    r = soeReply(b.receive());
    EXPECT_EQ(r.head & 0xF7, 0x02 | (drive << 5)) << "read response, no error, same drive";
    EXPECT_EQ(r.elements, elements);
    if (r.head & 0x08) {
      EXPECT_TRUE(count == 0 || r.idn + 1 == before) << "fragments left counts down";
    } else {
      EXPECT_EQ(r.idn, idn);
    }
    value.insert(value.end(), r.data.begin(), r.data.end());
    if (r.head == 0) break;  // nothing came: the check above has failed
  }
  if (fragments) *fragments = count;
  return value;
}

// Input or output bits of a drive as a master sizes them: 16 bits for the status or control
// word plus the length of every listed IDN that is not a list itself.
uint32_t configuredBits(MailboxBench& b, uint16_t listIdn) {
  const std::vector<uint8_t> list = readIdn(b, 0, 0x40, listIdn);
  uint32_t bits = 16;
  for (size_t at = 4; at + 1 < list.size(); at += 2) {
    const std::vector<uint8_t> attribute = readIdn(b, 0, 0x04, get16(&list[at]));
    EXPECT_EQ(attribute.size(), 4u);
    const uint32_t a = get32(attribute.data());
    if (!(a & (1u << 18))) bits += 8u << ((a >> 16) & 3);
  }
  return bits;
}

TEST(SoeRead, ListsAndAttributesSizeTheDrive) {
  MailboxBench b(coeModel());
  const std::vector<uint8_t> at = readIdn(b, 0, 0x40, 16);
  EXPECT_EQ(at, (std::vector<uint8_t>{6, 0, 128, 0, 51, 0, 40, 0, 84, 0}));
  EXPECT_EQ(configuredBits(b, 16), 16u + 32 + 32 + 16);
  EXPECT_EQ(configuredBits(b, 24), 16u + 32 + 32);
  const uint32_t listAttribute = get32(readIdn(b, 0, 0x04, 16).data());
  EXPECT_EQ((listAttribute >> 16) & 7, 5u) << "a list of 2-byte items";
}

TEST(SoeRead, SeveralElementsComeInFlagOrder) {
  MailboxBench b(coeModel());
  const std::vector<uint8_t> v = readIdn(b, 0, 0x02 | 0x04 | 0x40, 51);
  const std::string name = "Position feedback 1";
  ASSERT_EQ(v.size(), 4 + name.size() + 4 + 4);
  EXPECT_EQ(get16(&v[0]), name.size());
  EXPECT_EQ(std::string(v.begin() + 4, v.begin() + 4 + static_cast<std::ptrdiff_t>(name.size())),
            name);
  EXPECT_EQ((get32(&v[4 + name.size()]) >> 16) & 7, 2u) << "4-byte value";
}

TEST(SoeRead, ValuesLongerThanAMailboxComeInFragments) {
  for (const uint16_t m : {uint16_t{128}, uint16_t{1486}}) {
    SCOPED_TRACE(m);
    MailboxBench b(coeModel("coe", m));
    size_t fragments = 0;
    const std::vector<uint8_t> value = readIdn(b, 0, 0x40, 0x8001, &fragments);
    EXPECT_EQ(value, (*soeOf(b.esc())->drive(0))[0x8001].value);
    EXPECT_EQ(value.size(), 1504u);
    EXPECT_EQ(fragments, (value.size() + (m - 10u) - 1) / (m - 10u));
  }
}

TEST(SoeRead, MissingIdnsDrivesAndElementsGetErrorCodes) {
  DeviceModel twoDrives = coeModel();
  twoDrives.soeChannels = 2;
  MailboxBench b(twoDrives);
  EXPECT_EQ(readIdn(b, 1, 0x40, 24).size(), 8u) << "drive 1 answers too";
  struct Case {
    uint8_t drive;
    uint8_t elements;
    uint16_t idn;
    uint16_t code;
  };
  const Case cases[] = {
      {0, 0x40, 9999, 0x1001}, {2, 0x40, 16, 0x1001}, {7, 0x40, 16, 0x1001}, {0, 0x08, 51, 0x4001},
      {0, 0x10, 51, 0x5001},   {0, 0x20, 51, 0x6001}, {0, 0x01, 51, 0x1009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drive) + "/" + std::to_string(c.idn));
    const MailboxReply r = b.exchange(mbx::kTypeSoe, readRequest(c.drive, c.elements, c.idn));
    const SoeReply s = soeReply(r);
    EXPECT_EQ(r.length, 6);
    EXPECT_EQ(s.head, 0x12 | (c.drive << 5)) << "read response with the error bit";
    EXPECT_EQ(s.elements, c.elements);
    EXPECT_EQ(s.idn, c.idn);
    ASSERT_EQ(s.data.size(), 2u);
    EXPECT_EQ(get16(s.data.data()), c.code);
  }
}

}  // namespace
}  // namespace orvx::sim::test
