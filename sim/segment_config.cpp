#include "sim/segment_config.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/segment_keys.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

// The order in which a frame reaches the slaves of a tree: depth first, behind each slave the
// branch on port 3, then port 1, then port 2 (the ESC's forwarding order).
class FrameOrder {
 public:
  explicit FrameOrder(const std::vector<SlaveConfig>& slaves) : children_(slaves.size()) {
    for (size_t i = 1; i < slaves.size(); ++i) {
      const int parent = slaves[i].parent < 0 ? static_cast<int>(i) - 1 : slaves[i].parent;
      children_[static_cast<size_t>(parent)][slaves[i].parentPort] = static_cast<int>(i);
    }
  }
  std::vector<int> order() const {
    std::vector<int> out;
    if (!children_.empty()) visit(0, out);
    return out;
  }

 private:
  void visit(int slave, std::vector<int>& out) const {
    out.push_back(slave);
    for (int port : {3, 1, 2}) {
      const int child = children_[static_cast<size_t>(slave)][static_cast<size_t>(port)];
      if (child > 0) visit(child, out);
    }
  }
  std::vector<std::array<int, 4>> children_;
};

class Parser {
 public:
  Parser(SegmentConfig& config, std::string& error, std::string_view baseDir)
      : config_(config), error_(error), baseDir_(baseDir) {}

  bool line(int number, std::string_view text) {
    number_ = number;
    text = text.substr(0, text.find('#'));
    const std::vector<std::string_view> words = splitWords(text);
    if (words.empty()) return true;
    if (words[0] == "slave") return slave(words);
    if (words[0] == "ring") return ring(words);
    if (words[0] == "eeprom-time") return eepromTime(words);
    return fail("unknown directive '" + std::string(words[0]) +
                "' (expected 'slave', 'ring' or 'eeprom-time')");
  }

  // Slaves must be listed in the frame's order, so that a slave's line number and its position
  // agree; the first one out of place is named.
  bool checkOrder() {
    const std::vector<int> order = FrameOrder(config_.slaves).order();
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == static_cast<int>(i)) continue;
      const SlaveConfig& early = config_.slaves[static_cast<size_t>(order[i])];
      number_ = early.line;
      return fail("slave '" + early.name + "' is reached before slave '" + config_.slaves[i].name +
                  "' (line " + std::to_string(config_.slaves[i].line) +
                  "): list slaves in the frame's order (behind a junction port 3, then 1, "
                  "then 2)");
    }
    return true;
  }

 private:
  bool fail(const std::string& what) {
    error_ = "line " + std::to_string(number_) + ": " + what;
    return false;
  }

  bool ring(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
      return fail("'ring' takes 'on' or 'off'");
    }
    config_.ring = words[1] == "on";
    return true;
  }

  bool eepromTime(const std::vector<std::string_view>& words) {
    if (words.size() != 2 || (words[1] != "fast" && words[1] != "real")) {
      return fail("'eeprom-time' takes 'fast' or 'real'");
    }
    config_.fastEeprom = words[1] == "fast";
    return true;
  }

  bool slave(const std::vector<std::string_view>& words) {
    SlaveConfig s;
    s.line = number_;
    uint64_t count = 1;
    std::string error;
    const std::vector<std::string_view> spec(words.begin() + 1, words.end());
    if (!buildSlave(spec, true, baseDir_, s, count, error)) return fail(error);
    if (config_.slaves.size() + count > kMaxSlaves) {
      return fail("more than " + std::to_string(kMaxSlaves) + " slaves");
    }
    if (!place(s)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      config_.slaves.push_back(s);
      s.parent = static_cast<int>(config_.slaves.size()) - 1;  // the next one behind this one
      s.parentPort = 1;
    }
    return true;
  }

  // Resolves where the slave hangs and checks that the port is there and free.
  bool place(SlaveConfig& s) {
    const int count = static_cast<int>(config_.slaves.size());
    if (count == 0) {
      if (s.parent >= 0) return fail("the first slave hangs on the master: no 'parent'");
      return true;
    }
    if (s.parent < 0) s.parent = count - 1;
    if (s.parent >= count) {
      return fail("'parent=" + std::to_string(s.parent + 1) + "' names no slave declared before");
    }
    const SlaveConfig& parent = config_.slaves[static_cast<size_t>(s.parent)];
    if (s.parentPort >= parent.ports) {
      return fail("slave " + std::to_string(s.parent + 1) + " has no port " +
                  std::to_string(s.parentPort) + " (it has " + std::to_string(parent.ports) +
                  " ports)");
    }
    for (int i = 1; i < count; ++i) {
      const SlaveConfig& other = config_.slaves[static_cast<size_t>(i)];
      if (other.parent == s.parent && other.parentPort == s.parentPort) {
        return fail("port " + std::to_string(s.parentPort) + " of slave " +
                    std::to_string(s.parent + 1) + " is taken by line " +
                    std::to_string(other.line));
      }
    }
    return true;
  }

  SegmentConfig& config_;
  std::string& error_;
  std::string_view baseDir_;
  int number_ = 0;
};

}  // namespace

bool parseSegmentConfig(std::string_view text, SegmentConfig& config, std::string& error,
                        std::string_view baseDir) {
  Parser parser(config, error, baseDir);
  int number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    if (!parser.line(++number, text.substr(0, end))) return false;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return parser.checkOrder();
}

bool loadSegmentConfig(const std::string& path, SegmentConfig& config, std::string& error) {
  // A directory opens as a stream that reads nothing, which would pass as an empty segment.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    error = path + ": is a directory, not a segment file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
  if (!parseSegmentConfig(text.str(), config, error, dir)) {
    error = path + ": " + error;
    return false;
  }
  if (config.slaves.empty()) {
    error = path + ": holds no slave line (e.g. 'slave plain')";
    return false;
  }
  return true;
}

bool parseSlaveSpec(std::string_view text, SlaveConfig& slave, std::string& error) {
  uint64_t count = 1;
  return buildSlave(splitWords(text), false, {}, slave, count, error);
}

// An I2C EEPROM at 400 kHz: 9 bit times (22.5 us) per byte on the bus. A read sends the device
// address, two address bytes and the device address again before its data; a reload reads the
// 16 bytes of the configuration area; a write sends address, two address bytes and a word, then
// takes the EEPROM's self-timed write cycle.
EepromTime eepromTimeOf(const DeviceModel& m, bool fastEeprom) {
  constexpr double kByteUs = 22.5;
  constexpr uint32_t kWriteCycleUs = 5000;
  const uint32_t dataBytes = m.eeprom8 ? 8 : 4;
  const EepromTime i2c{static_cast<uint32_t>(kByteUs * (4 + dataBytes)),
                       static_cast<uint32_t>(kByteUs * 5) + kWriteCycleUs};
  const EepromTime fallback = fastEeprom ? EepromTime{} : i2c;
  return {m.eepromReadUs.value_or(fallback.readUs), m.eepromWriteUs.value_or(fallback.writeUs)};
}

DeviceModel deviceModelOf(const SlaveConfig& s) {
  DeviceModel m = s.model ? *s.model : genericDevice(s.name);
  m.vendorId = s.vendorId;
  m.productCode = s.productCode;
  m.revision = s.revision;
  m.serial = s.serial;
  m.alias = s.alias;
  m.dc = s.dc;
  m.ports = s.ports;
  m.ramKiB = s.ramKiB;
  return m;
}

SegmentConfig lineOf(size_t count, bool ring) {
  SegmentConfig config;
  config.ring = ring;
  for (size_t i = 0; i < count; ++i) {
    SlaveConfig s;
    s.name = "slave";
    config.slaves.push_back(s);
  }
  return config;
}

}  // namespace orvx::sim
