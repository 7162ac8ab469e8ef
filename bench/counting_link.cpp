/*
 * Wraps a LinkProvider so that each link it opens adds its frames, datagrams and sending CPU time
 * to a shared TrafficCount. Receiving and waiting pass straight through to the wrapped link.
 */
#include "counting_link.h"

#include <time.h>

#include "master/ethercat_protocol.h"

namespace orvx::bench {
namespace {

// CPU time rather than wall time: on a loaded machine the wall time of a send mostly measures
// the other processes.
uint64_t threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Walks the datagram chain after the Ethernet and EtherCAT headers. Bytes 6 and 7 of each datagram
// header form a little-endian word holding the data length and the "more" flag. Stepping over
// header, data and working counter reaches the next datagram. The walk stops when the flag is
// clear or a header would run past the frame.
uint64_t datagramsIn(const uint8_t* frame, size_t length) {
  uint64_t count = 0;
  size_t at = ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize;
  while (at + ecat::kDatagramHeaderSize <= length) {
    ++count;
    const uint16_t word = static_cast<uint16_t>(frame[at + 6] | frame[at + 7] << 8);
    at +=
        ecat::kDatagramHeaderSize + (word & ecat::kDatagramLengthMask) + ecat::kWorkingCounterSize;
    if ((word & ecat::kDatagramMore) == 0) break;
  }
  return count;
}

class CountingLink : public FrameLink {
 public:
  CountingLink(std::unique_ptr<FrameLink> inner, TrafficCount& count)
      : inner_(std::move(inner)), count_(count) {}
  int send(const uint8_t* frame, size_t length) override {
    count_.frames++;
    count_.datagrams += datagramsIn(frame, length);
    // Only the send itself is timed, not the counting above it.
    const uint64_t start = threadCpuNs();
    const int result = inner_->send(frame, length);
    count_.sendCpuNs += threadCpuNs() - start;
    return result;
  }
  int receive(uint8_t* buffer, size_t capacity) override {
    return inner_->receive(buffer, capacity);
  }
  void awaitFrame(uint32_t maxMicros) override { inner_->awaitFrame(maxMicros); }

 private:
  std::unique_ptr<FrameLink> inner_;
  // A reference, so the TrafficCount must outlive every link that counts into it.
  TrafficCount& count_;
};

}  // namespace

LinkProvider countingProvider(LinkProvider inner, TrafficCount& count) {
  // The lambda captures the count by reference and keeps a copy of the inner provider. When the
  // inner open fails, the wrapper returns null as well.
  return {inner.listAdapters, [inner, &count](const std::string& name) {
            std::unique_ptr<FrameLink> link = inner.open(name);
            return link ? std::unique_ptr<FrameLink>(new CountingLink(std::move(link), count))
                        : nullptr;
          }};
}

}  // namespace orvx::bench
