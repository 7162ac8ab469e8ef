// Any bytes as frames arriving at the master's adapter (or the two adapters of a ring) while
// exchanges and a process-data cycle wait for their replies (port_exchanges.h): the port's
// reply matching, storing and parking, and the process data's copy into the image.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "master/byte_order.h"
#include "master/port.h"
#include "tests/fuzz/port_exchanges.h"
#include "tests/fuzz/queue_link.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace orvx;

constexpr size_t kFrameHeader = 3;  // side byte and length

struct Bench {
  testing::VirtualClock clock;  // waits and retry pauses cost no real time
  NetPort port;
  RedundantPort redundant;
  MasterContext context{};
  fuzz::QueueLink* links[2] = {};
};

Bench& bench() {
  static Bench* b = [] {
    auto* made = new Bench;
    made->port.clock = &made->clock;
    made->context.port = &made->port;
    setLinkProvider(LinkProvider{[](std::vector<AdapterInfo>&) { return true; },
                                 [made](const std::string& name) -> std::unique_ptr<FrameLink> {
                                   auto link = std::make_unique<fuzz::QueueLink>();
                                   made->links[name == "fuzz1" ? 1 : 0] = link.get();
                                   return link;
                                 }});
    return made;
  }();
  return *b;
}

// Queues the input's frames; returns how many.
size_t queueFrames(Bench& b, const uint8_t* data, size_t size, bool ring) {
  size_t count = 0;
  for (size_t at = 0; at + kFrameHeader <= size; ++count) {
    const bool secondary = ring && (data[at] & 1);
    const size_t length = std::min<size_t>(readLe16(data + at + 1), size - at - kFrameHeader);
    at += kFrameHeader;
    b.links[secondary ? 1 : 0]->frames.emplace_back(data + at, data + at + length);
    at += length;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Bench& b = bench();
  const bool ring = data[0] & 1;
  if (ring) {
    openRedundant(b.port, b.redundant, "fuzz0", "fuzz1");
  } else {
    openPort(b.port, "fuzz0", false);
  }
  int slots[fuzz::kPortExchanges];
  fuzz::sendPortExchanges(b.context, slots);
  const size_t frames = queueFrames(b, data + 1, size - 1, ring);
  for (size_t round = 0; round < frames; ++round) {
    fuzz::receiveForExchanges(b.context, slots, false);
    if (ring) fuzz::receiveForExchanges(b.context, slots, true);
  }
  fuzz::finishPortExchanges(b.context, slots);
  closePort(b.port);
  return 0;
}
