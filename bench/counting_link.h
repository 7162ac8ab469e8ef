// A frame link wrapper that counts the frames and datagrams the master sends through it, and the
// CPU time the link's send takes (with the in-process link: the segment's work on the frame).
#pragma once

#include <atomic>
#include <memory>

#include "master/frame_link.h"

namespace orvx::bench {

struct TrafficCount {
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> datagrams{0};
  std::atomic<uint64_t> sendCpuNs{0};
  void reset() {
    frames = 0;
    datagrams = 0;
    sendCpuNs = 0;
  }
};

// Wraps `inner` so that every link it opens counts into `count`.
LinkProvider countingProvider(LinkProvider inner, TrafficCount& count);

}  // namespace orvx::bench
