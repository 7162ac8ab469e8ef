// A frame link between the master and the in-process virtual segment that records the first
// datagram of every frame the master sends and may rewrite it on the way, so tests can see (or
// bend) the requests the library makes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "master/frame_link.h"
#include "support/sim_link.h"

namespace orvx::testing {

struct SentDatagram {
  uint8_t command;
  uint16_t address;  // ADP
  uint16_t offset;   // ADO
  std::vector<uint8_t> data;
};

class FrameTap {
 public:
  // Called with the first datagram of each frame, on the sending thread, before the segment sees
  // it; a change to `datagram.data` (same length) goes onto the wire. It may block the sending
  // thread (other threads' frames go on) and must be safe to call from several threads.
  std::function<void(SentDatagram& datagram)> rewrite;

  std::vector<SentDatagram> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

  // The provider of `bus` with every opened link passing through this tap.
  LinkProvider provider(const std::shared_ptr<SimBus>& bus) {
    LinkProvider inner = bus->provider();
    LinkProvider outer;
    outer.listAdapters = inner.listAdapters;
    outer.open = [this, inner](const std::string& name) -> std::unique_ptr<FrameLink> {
      std::unique_ptr<FrameLink> link = inner.open(name);
      if (!link) return nullptr;
      return std::make_unique<Link>(*this, std::move(link));
    };
    return outer;
  }

 private:
  static constexpr size_t kDatagramAt = 16;  // Ethernet header + EtherCAT header
  static constexpr size_t kDataAt = kDatagramAt + 10;

  class Link final : public FrameLink {
   public:
    Link(FrameTap& tap, std::unique_ptr<FrameLink> inner) : tap_(tap), inner_(std::move(inner)) {}
    int send(const uint8_t* frame, size_t length) override {
      std::vector<uint8_t> copy(frame, frame + length);
      tap_.pass(copy);
      return inner_->send(copy.data(), copy.size());
    }
    int receive(uint8_t* buffer, size_t capacity) override {
      return inner_->receive(buffer, capacity);
    }

   private:
    FrameTap& tap_;
    std::unique_ptr<FrameLink> inner_;
  };

  void pass(std::vector<uint8_t>& frame) {
    if (frame.size() < kDataAt) return;
    const size_t length = (frame[kDatagramAt + 6] | frame[kDatagramAt + 7] << 8) & 0x7FF;
    if (frame.size() < kDataAt + length) return;
    SentDatagram datagram{
        frame[kDatagramAt],
        static_cast<uint16_t>(frame[kDatagramAt + 2] | frame[kDatagramAt + 3] << 8),
        static_cast<uint16_t>(frame[kDatagramAt + 4] | frame[kDatagramAt + 5] << 8),
        std::vector<uint8_t>(frame.begin() + kDataAt, frame.begin() + kDataAt + length)};
    if (rewrite) {
      rewrite(datagram);
      std::copy_n(datagram.data.begin(), length, frame.begin() + kDataAt);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(std::move(datagram));
  }

  std::mutex mutex_;
  std::vector<SentDatagram> sent_;
};

}  // namespace orvx::testing
