#include "counting_link.h"

#include "master/ethercat_protocol.h"

namespace orvx::bench {
namespace {

uint64_t datagramsIn(const uint8_t* frame, size_t length) {
  uint64_t count = 0;
  size_t at = ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize;
  while (at + ecat::kDatagramHeaderSize <= length) {
    ++count;
    const uint16_t word = static_cast<uint16_t>(frame[at + 6] | frame[at + 7] << 8);
    at += ecat::kDatagramHeaderSize + (word & ecat::kDatagramLengthMask) + ecat::kWorkingCounterSize;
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
    return inner_->send(frame, length);
  }
  int receive(uint8_t* buffer, size_t capacity) override {
    return inner_->receive(buffer, capacity);
  }

 private:
  std::unique_ptr<FrameLink> inner_;
  TrafficCount& count_;
};

}  // namespace

LinkProvider countingProvider(LinkProvider inner, TrafficCount& count) {
  return {inner.listAdapters, [inner, &count](const std::string& name) {
            std::unique_ptr<FrameLink> link = inner.open(name);
            return link ? std::unique_ptr<FrameLink>(new CountingLink(std::move(link), count))
                        : nullptr;
          }};
}

}  // namespace orvx::bench
