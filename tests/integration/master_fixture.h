// A master plugged into an in-process virtual segment: the fixture of the integration tests. The
// master and the segment run on a virtual clock, so timeouts and polls cost no real time and the
// time they took can be checked exactly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "master/master_context.h"
#include "master/port.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"

namespace orvx::testing {

class MasterFixture : public ::testing::Test {
 protected:
  // Builds the segment from a segment file's text and opens the master's port on it (both ends
  // when the segment is a ring and `redundant` is set).
  void start(const std::string& segmentFile, bool redundant = false) {
    bus = SimBus::fromText(segmentFile);
    bus->useClock(clock);
    port.clock = &clock;
    setLinkProvider(bus->provider());
    context = std::make_unique<MasterContext>();
    context->port = &port;
    context->redundantPort = &redundantPort;
    if (redundant) {
      ASSERT_EQ(openRedundant(port, redundantPort, SimBus::kPrimaryName, SimBus::kSecondaryName),
                1);
    } else {
      ASSERT_EQ(openPort(port, SimBus::kPrimaryName, false), 1);
    }
  }

  void TearDown() override {
    closePort(port);
    setLinkProvider({});
  }

  // Runs a control command on the segment and expects it to succeed.
  void control(const std::string& line) {
    const std::string reply = bus->command(line);
    ASSERT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
  }

  VirtualClock clock;
  std::shared_ptr<SimBus> bus;
  NetPort port;
  RedundantPort redundantPort;
  std::unique_ptr<MasterContext> context;
};

// A segment file of `count` slaves with distinct product codes.
inline std::string lineSegment(int count, bool ring = false) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "slave s" + std::to_string(i + 1) +
            " vendor=0x00000A55 product=" + std::to_string(0x1000 + i) + " revision=1\n";
  }
  if (ring) text += "ring on\n";
  return text;
}

}  // namespace orvx::testing
