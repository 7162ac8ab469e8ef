// The segment file: a line-based description of a virtual segment.
//
//   # three slaves in a line, the last one closing a ring back to the master
//   slave io-16 vendor=0x00000A55 product=0x1001 revision=1 alias=7
//   slave counter dc=1 count=2
//   ring on
//
// `slave NAME [key=value ...]` adds a slave (or `count` equal ones) after the previous one.
// Keys: vendor, product, revision, serial (32-bit), alias (16-bit), dc (0/1), ports (2..4),
// ram (process RAM in KiB, 1..60), count (1..1024). Numbers are decimal or 0x-hex.
// `ring on|off` attaches a second master end to the last slave's port 1. `#` starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

inline constexpr size_t kMaxSlaves = 1024;

struct SlaveConfig {
  std::string name;  // model name or free label; later layers look device models up by it
  uint32_t vendorId = 0;
  uint32_t productCode = 0;
  uint32_t revision = 0;
  uint32_t serial = 0;
  uint16_t alias = 0;
  bool dc = false;
  uint8_t ports = 2;
  uint8_t ramKiB = 8;
  int line = 0;  // where it was declared
};

struct SegmentConfig {
  std::vector<SlaveConfig> slaves;
  bool ring = false;
};

// Parses a segment file's text. Returns false with `error` = "line N: what is wrong" (config
// left partly filled).
bool parseSegmentConfig(std::string_view text, SegmentConfig& config, std::string& error);

// Reads and parses a file; errors name the file: "FILE: line N: ...".
bool loadSegmentConfig(const std::string& path, SegmentConfig& config, std::string& error);

// A line of `count` plain slaves, for tests and defaults.
SegmentConfig lineOf(size_t count, bool ring = false);

}  // namespace orvx::sim
