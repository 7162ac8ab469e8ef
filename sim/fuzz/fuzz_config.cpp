// Any bytes as a segment file; what parses must also build a segment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/segment.h"
#include "sim/segment_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvx::sim::SegmentConfig config;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!orvx::sim::parseSegmentConfig(text, config, error)) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();  // every error names its line
    return 0;
  }
  if (config.slaves.size() <= 64) orvx::sim::Segment segment(config);
  return 0;
}
