// A frame link wrapper that counts the frames and datagrams the master sends through it.
#pragma once

#include <atomic>
#include <memory>

#include "master/frame_link.h"

namespace orvx::bench {

struct TrafficCount {
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> datagrams{0};
  void reset() {
    frames = 0;
    datagrams = 0;
  }
};

// Wraps `inner` so that every link it opens counts into `count`.
LinkProvider countingProvider(LinkProvider inner, TrafficCount& count);

}  // namespace orvx::bench
