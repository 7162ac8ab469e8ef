// A frame link for fuzz targets: sends go nowhere, receives take the frames queued for them.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "master/frame_link.h"

namespace orvx::fuzz {

class QueueLink final : public FrameLink {
 public:
  std::deque<std::vector<uint8_t>> frames;

  int send(const uint8_t*, size_t) override { return 0; }
  int receive(uint8_t* buffer, size_t capacity) override {
    if (frames.empty()) return 0;
    const std::vector<uint8_t> frame = std::move(frames.front());
    frames.pop_front();
    if (!frame.empty()) std::memcpy(buffer, frame.data(), std::min(capacity, frame.size()));
    return static_cast<int>(frame.size());
  }
};

}  // namespace orvx::fuzz
