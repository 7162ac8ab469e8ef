/*
 * Carries master frames into an in-process virtual segment and back. A SimLink holds its end and
 * hands send() and receive() to the shared SimBus. The bus keeps the segment, its control channel
 * and one FrameQueue per end behind a single mutex. send() runs the frame through the segment
 * under that lock, and the segment calls deliver() to queue each frame that comes out, due at
 * now() plus its delay. receive() pops from its end's queue at now(). provider() and open() call
 * shared_from_this(), so the bus must be owned by a shared_ptr, as create() makes it.
 */
#include "support/sim_link.h"

#include <stdexcept>

namespace orvx::testing {
namespace {

class SimLink final : public FrameLink {
 public:
  // The link shares ownership of the bus, so the bus lives as long as any link opened on it.
  SimLink(std::shared_ptr<SimBus> bus, sim::End end) : bus_(std::move(bus)), end_(end) {}
  int send(const uint8_t* frame, size_t length) override { return bus_->send(end_, frame, length); }
  int receive(uint8_t* buffer, size_t capacity) override {
    return bus_->receive(end_, buffer, capacity);
  }

 private:
  std::shared_ptr<SimBus> bus_;
  sim::End end_;
};

// The end's underlying value picks its slot in queues_, which holds two queues, one per end.
size_t index(sim::End end) {
  return static_cast<size_t>(end);
}

}  // namespace

// segment_ is declared before control_, so it is fully built when control_ is given it along with
// this bus.
SimBus::SimBus(const sim::SegmentConfig& config) : segment_(config), control_(segment_, *this) {}

std::shared_ptr<SimBus> SimBus::create(const sim::SegmentConfig& config) {
  return std::make_shared<SimBus>(config);
}

std::shared_ptr<SimBus> SimBus::fromText(std::string_view segmentFile) {
  sim::SegmentConfig config;
  std::string error;
  // The parser's error text becomes the exception message, so callers see why the segment file was
  // refused.
  if (!sim::parseSegmentConfig(segmentFile, config, error)) throw std::invalid_argument(error);
  return create(config);
}

LinkProvider SimBus::provider() {
  // Each lambda below captures this shared pointer, so a provider kept after the caller drops its
  // own pointer still has a live bus.
  std::shared_ptr<SimBus> self = shared_from_this();
  LinkProvider provider;
  provider.listAdapters = [self](std::vector<AdapterInfo>& adapters) {
    adapters.push_back(
        {kPrimaryName, std::string(kPrimaryName) + " (virtual segment, primary end)"});
    if (self->segment_.hasSecondary()) {
      adapters.push_back(
          {kSecondaryName, std::string(kSecondaryName) + " (virtual segment, secondary end)"});
    }
    // Listing never fails here; with no ring, only the primary end is offered.
    return true;
  };
  provider.open = [self](const std::string& name) -> std::unique_ptr<FrameLink> {
    if (name == kPrimaryName) return self->open(sim::End::kPrimary);
    if (name == kSecondaryName) return self->open(sim::End::kSecondary);
    // Any other name is not an end of this bus, so no link is opened.
    return nullptr;
  };
  return provider;
}

std::unique_ptr<FrameLink> SimBus::open(sim::End end) {
  if (end == sim::End::kSecondary && !segment_.hasSecondary()) return nullptr;
  return std::make_unique<SimLink>(shared_from_this(), end);
}

std::string SimBus::command(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  return control_.execute(line);
}

size_t SimBus::pending(sim::End end) {
  std::lock_guard<std::mutex> lock(mutex_);
  return queues_[index(end)].size();
}

int SimBus::send(sim::End from, const uint8_t* frame, size_t length) {
  // Out-of-range lengths are refused with -1 before the lock is taken, so the segment never sees
  // them.
  if (length < ecat::kEthernetHeaderSize || length > ecat::kMaxFrameSize) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // transmit() calls back into deliver() on this thread while the lock is held, which is why
  // deliver() takes no lock of its own.
  segment_.transmit(from, frame, length, *this);
  return 0;
}

int SimBus::receive(sim::End end, uint8_t* buffer, size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  // pop() is given the current time, so the queue can hold back a frame whose due time comes
  // later.
  return static_cast<int>(queues_[index(end)].pop(buffer, capacity, now()));
}

void SimBus::useClock(Clock& clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = &clock;
  // The segment gets nanoseconds, so 1500 microseconds on the clock reach it as 1500000. The
  // lambda holds a reference, so the clock must outlive the bus.
  segment_.setClock([&clock] { return clock.nowMicros() * 1000; });
}

sim::FrameQueue::Clock::time_point SimBus::now() {
  return sim::FrameQueue::Clock::time_point(std::chrono::microseconds(clock_->nowMicros()));
}

// Called by the segment under the bus lock.
void SimBus::deliver(sim::End end, const uint8_t* frame, size_t length, uint32_t delayUs) {
  // A delay of 0 makes the frame due at once; a delay of 300 makes it due 300 microseconds after
  // the current reading.
  queues_[index(end)].push(frame, length, now() + std::chrono::microseconds(delayUs));
}

}  // namespace orvx::testing
