// Reading a slave's EEPROM in 4- or 8-byte accesses by its position on the line.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Orvxlib.h"
#include "api_fixture.h"
#include "eeprom_link.h"

namespace orvx::testing {
namespace {

// Filler for the bytes past the requested count, so any byte written beyond the count shows up as
// a mismatch.
constexpr uint8_t kGuard = 0xA5;

// Byte n holds first + n. For example, first 0x10 gives 0x10 to 0x4F, so a stored value tells
// which address it came from.
std::vector<uint8_t> countingImage(uint8_t first) {
  std::vector<uint8_t> image(64);
  std::iota(image.begin(), image.end(), first);
  return image;
}

class EepromApi : public LibraryTest {
 protected:
  // The provider is set before openPort because opening the port goes through it. portOpen is set
  // by hand, as readEep checks it.
  void SetUp() override {
    scanDevices(library, {{}, {}});
    setLinkProvider(line_.provider());
    MasterInstance& master = library.master;
    ASSERT_EQ(openPort(master.port, "eep", false), 1);
    master.portOpen = true;
  }
  void TearDown() override {
    MasterInstance& master = library.master;
    closePort(master.port);
    master.portOpen = false;
    setLinkProvider({});
  }

  // Slave 0 reads 8 bytes per access and slave 1 reads 4, with images starting at 0x10 and 0x80.
  EepromLine line_{{{.eeprom = countingImage(0x10), .eightByteReads = true},
                    {.eeprom = countingImage(0x80), .eightByteReads = false}}};
};

TEST_F(EepromApi, StoresExactlyTheCountInAccessSizedSteps) {
  struct Case {
    uint16_t device;
    int readRequests;
    uint8_t first;
  };
  // 14 bytes take two 8-byte accesses on device 0 and four 4-byte accesses on device 1. In both
  // cases only 14 bytes are stored, and the last two guard bytes stay.
  for (const Case& c : {Case{0, 2, 0x10}, Case{1, 4, 0x80}}) {
    std::vector<uint8_t> buffer(16, kGuard);
    EXPECT_EQ(readEep(library, c.device, 14, buffer.data()), 0);
    std::vector<uint8_t> expected(14);
    std::iota(expected.begin(), expected.end(), c.first);
    expected.push_back(kGuard);
    expected.push_back(kGuard);
    EXPECT_EQ(buffer, expected) << "device " << c.device;
    EXPECT_EQ(line_.slave(c.device).readRequests, c.readRequests) << "device " << c.device;
    // The EEPROM is forced to the master, then left with it.
    EXPECT_EQ(line_.slave(c.device).configWrites, (std::vector<uint8_t>{2, 0}));
  }
}

// A position past the two slaves, a count of 32769, a null buffer (result 56) and a closed port
// each send no frame and leave every guard byte in place.
TEST_F(EepromApi, BadArgumentsReadNothing) {
  std::vector<uint8_t> buffer(8, kGuard);
  const size_t before = line_.framesSeen();
  EXPECT_EQ(readEep(library, 2, 8, buffer.data()), 0);
  EXPECT_EQ(readEep(library, 0, 32769, buffer.data()), 0);
  EXPECT_EQ(readEep(library, 0, 8, nullptr), 56);
  library.master.portOpen = false;
  EXPECT_EQ(readEep(library, 0, 8, buffer.data()), 0);
  EXPECT_EQ(line_.framesSeen(), before);
  EXPECT_EQ(buffer, std::vector<uint8_t>(8, kGuard));
}

}  // namespace
}  // namespace orvx::testing
