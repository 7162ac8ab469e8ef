// The in-process link: the master's port plugged straight into a virtual segment. send() runs
// the frame through the segment at once; what comes back waits in a queue per master end until
// that end's receive() takes it. Deterministic (no threads of its own; only a delay fault uses
// the clock) and safe for several master threads at once.
//
//   auto bus = orvx::testing::SimBus::create(orvx::sim::lineOf(3));
//   orvx::setLinkProvider(bus->provider());   // the port now opens "sim0" (and "sim1")
//   bus->command("drop next 2");               // the daemon's control commands, in-process
//   bus->useClock(virtualClock);               // delays on the master's virtual clock
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "master/frame_link.h"
#include "platform/clock.h"
#include "sim/control.h"
#include "sim/frame_queue.h"
#include "sim/segment.h"
#include "sim/segment_config.h"

namespace orvx::testing {

class SimBus final : public std::enable_shared_from_this<SimBus>, private sim::FrameSink {
 public:
  static constexpr const char* kPrimaryName = "sim0";
  static constexpr const char* kSecondaryName = "sim1";

  static std::shared_ptr<SimBus> create(const sim::SegmentConfig& config);
  // Parses a segment file's text; throws std::invalid_argument with the parser's message.
  static std::shared_ptr<SimBus> fromText(std::string_view segmentFile);

  // Lists "sim0" (primary end) and, with a ring, "sim1" (secondary end) and opens them. The
  // provider and the links it opens keep the bus alive.
  LinkProvider provider();
  // A link at one end; nullptr for the secondary end of a segment without a ring.
  std::unique_ptr<FrameLink> open(sim::End end);

  // Runs one control-channel line (see sim/control.h) and returns the reply line.
  std::string command(std::string_view line);
  // Runs `f(segment)` under the bus lock: slave memory, faults, statistics.
  template <class F>
  decltype(auto) withSegment(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(segment_);
  }
  // Frames waiting at `end` (due or not).
  size_t pending(sim::End end);
  // The segment's time (delayed frames, state changes that take a while, distributed clocks,
  // moving axes) runs on `clock` from now on (the host's monotonic time until this is called); a
  // master on a virtual clock needs its segment on the same one. The clock must outlive the bus.
  void useClock(Clock& clock);

  // FrameLink operations of the links, by end.
  int send(sim::End from, const uint8_t* frame, size_t length);
  int receive(sim::End end, uint8_t* buffer, size_t capacity);

  explicit SimBus(const sim::SegmentConfig& config);  // use create()

 private:
  void deliver(sim::End end, const uint8_t* frame, size_t length, uint32_t delayUs) override;
  sim::FrameQueue::Clock::time_point now();

  std::mutex mutex_;
  sim::Segment segment_;
  sim::Control control_;
  std::array<sim::FrameQueue, 2> queues_;
  Clock* clock_ = &systemClock();
};

}  // namespace orvx::testing
