// A library on a virtual clock, initialised on an in-process virtual segment whose frames pass a
// tap: for the EEPROM and firmware functions, which need the real EEPROM interface, states and
// mailboxes of the segment's devices.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/library_api.h"
#include "api_fixture.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"
#include "tap_link.h"

namespace orvx::testing {

class SimLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    closeLibrary(library);
    setLinkProvider({});
  }

  // Builds the segment, numbers the adapters ("sim0" is adapter 0) and, with `initialise`,
  // initialises the library on it.
  void start(const std::string& segmentFile, bool initialise = true) {
    bus = SimBus::fromText(segmentFile);
    bus->useClock(clock);
    setLinkProvider(tap.provider(bus));
    ASSERT_EQ(numberAdapters(library), 0);
    if (!initialise) return;
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  }

  // Runs a control command on the segment and expects it to succeed; returns the reply.
  std::string sim(const std::string& line) {
    const std::string reply = bus->command(line);
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
    return reply;
  }

  // The EEPROM words of the segment's slave `index` (0-based), as the device holds them.
  std::vector<uint16_t> eepromWords(size_t index) {
    return bus->withSegment(
        [&](sim::Segment& segment) { return segment.esc(index).eeprom().words(); });
  }
  // EEPROM commands the wire started on slave `index`.
  uint64_t eepromWrites(size_t index) {
    return bus->withSegment(
        [&](sim::Segment& segment) { return segment.esc(index).eeprom().counts().writes; });
  }

  VirtualClock clock;
  std::shared_ptr<SimBus> bus;
  FrameTap tap;
  Library library{clock};
};

// Words as the bytes of an image file: little-endian, word n in bytes 2n and 2n + 1.
inline std::vector<uint8_t> bytesOf(const std::vector<uint16_t>& words, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t n = 0; n < count && n / 2 < words.size(); ++n) {
    bytes[n] = static_cast<uint8_t>(words[n / 2] >> (8 * (n % 2)));
  }
  return bytes;
}

}  // namespace orvx::testing
