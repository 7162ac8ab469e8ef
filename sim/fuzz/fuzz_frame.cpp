// Any bytes as a frame into a ring of four slaves. The first input byte picks the end the frame
// enters at and, now and then, cuts the ring or programs an FMMU, so that routing and logical
// addressing are reached too. The segment persists across inputs, like a real one.
#include <cstddef>
#include <cstdint>

#include "sim/segment.h"

namespace {

class Discard final : public orvx::sim::FrameSink {
 public:
  void deliver(orvx::sim::End, const uint8_t* frame, size_t length, uint32_t) override {
    // Touch every byte so that a bad length shows up under ASan here, not later.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  }
};

orvx::sim::Segment& segment() {
  static orvx::sim::Segment instance(orvx::sim::lineOf(4, true));
  return instance;
}

void steer(orvx::sim::Segment& s, uint8_t control, const uint8_t* data, size_t size) {
  if ((control & 0xF0) == 0x10) s.cutAfter(control & 0x07);
  if ((control & 0xF0) == 0x20) s.restoreLinks();
  if ((control & 0xF0) == 0x30 && size >= 16) {
    for (uint16_t i = 0; i < 16; ++i)
      s.esc(control & 3).poke(static_cast<uint16_t>(0x0600 + i), data[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  orvx::sim::Segment& s = segment();
  steer(s, data[0], data + 1, size - 1);
  Discard sink;
  const auto end = (data[0] & 1) ? orvx::sim::End::kSecondary : orvx::sim::End::kPrimary;
  s.transmit(end, data + 1, size - 1, sink);
  return 0;
}
