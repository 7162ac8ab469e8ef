#include "sim/segment_config.h"

#include <fstream>
#include <sstream>

#include "sim/text.h"

namespace orvx::sim {
namespace {

struct Key {
  std::string_view name;
  uint64_t min;
  uint64_t max;
  void (*apply)(SlaveConfig&, uint64_t);  // null for `count`, which the caller handles
};

// clang-format off
constexpr Key kKeys[] = {
    {"vendor", 0, 0xFFFFFFFF, [](SlaveConfig& s, uint64_t v) { s.vendorId = static_cast<uint32_t>(v); }},
    {"product", 0, 0xFFFFFFFF, [](SlaveConfig& s, uint64_t v) { s.productCode = static_cast<uint32_t>(v); }},
    {"revision", 0, 0xFFFFFFFF, [](SlaveConfig& s, uint64_t v) { s.revision = static_cast<uint32_t>(v); }},
    {"serial", 0, 0xFFFFFFFF, [](SlaveConfig& s, uint64_t v) { s.serial = static_cast<uint32_t>(v); }},
    {"alias", 0, 0xFFFF, [](SlaveConfig& s, uint64_t v) { s.alias = static_cast<uint16_t>(v); }},
    {"dc", 0, 1, [](SlaveConfig& s, uint64_t v) { s.dc = v != 0; }},
    {"ports", 2, 4, [](SlaveConfig& s, uint64_t v) { s.ports = static_cast<uint8_t>(v); }},
    {"ram", 1, 60, [](SlaveConfig& s, uint64_t v) { s.ramKiB = static_cast<uint8_t>(v); }},
    {"count", 1, kMaxSlaves, nullptr},
};
// clang-format on

// Limits as a user would write them: small ones in decimal, register-sized ones in hex.
std::string limit(uint64_t value) {
  if (value < 0xFFFF) return std::to_string(value);
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

const Key* findKey(std::string_view name) {
  for (const Key& k : kKeys) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

class Parser {
 public:
  Parser(SegmentConfig& config, std::string& error) : config_(config), error_(error) {}

  bool line(int number, std::string_view text) {
    number_ = number;
    text = text.substr(0, text.find('#'));
    const std::vector<std::string_view> words = splitWords(text);
    if (words.empty()) return true;
    if (words[0] == "slave") return slave(words);
    if (words[0] == "ring") return ring(words);
    return fail("unknown directive '" + std::string(words[0]) + "' (expected 'slave' or 'ring')");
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

  bool slave(const std::vector<std::string_view>& words) {
    if (words.size() < 2 || words[1].find('=') != std::string_view::npos) {
      return fail("'slave' needs a model or name first");
    }
    SlaveConfig s;
    s.name = std::string(words[1]);
    s.line = number_;
    uint64_t count = 1;
    std::vector<std::string_view> seen;
    for (size_t i = 2; i < words.size(); ++i) {
      if (!keyValue(words[i], s, count, seen)) return false;
    }
    if (config_.slaves.size() + count > kMaxSlaves) {
      return fail("more than " + std::to_string(kMaxSlaves) + " slaves");
    }
    config_.slaves.insert(config_.slaves.end(), count, s);
    return true;
  }

  bool keyValue(std::string_view word, SlaveConfig& s, uint64_t& count,
                std::vector<std::string_view>& seen) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos)
      return fail("expected key=value, got '" + std::string(word) + "'");
    const std::string_view name = word.substr(0, eq);
    const Key* key = findKey(name);
    if (!key) {
      return fail("unknown key '" + std::string(name) +
                  "' (keys: vendor product revision serial alias dc ports ram count)");
    }
    for (std::string_view n : seen) {
      if (n == name) return fail("key '" + std::string(name) + "' given twice");
    }
    seen.push_back(name);
    uint64_t value = 0;
    if (!parseNumber(word.substr(eq + 1), key->max, value) || value < key->min) {
      return fail("bad value '" + std::string(word.substr(eq + 1)) + "' for '" + std::string(name) +
                  "' (a number from " + limit(key->min) + " to " + limit(key->max) + ")");
    }
    if (key->apply) {
      key->apply(s, value);
    } else {
      count = value;
    }
    return true;
  }

  SegmentConfig& config_;
  std::string& error_;
  int number_ = 0;
};

}  // namespace

bool parseSegmentConfig(std::string_view text, SegmentConfig& config, std::string& error) {
  Parser parser(config, error);
  int number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    if (!parser.line(++number, text.substr(0, end))) return false;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return true;
}

bool loadSegmentConfig(const std::string& path, SegmentConfig& config, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (parseSegmentConfig(text.str(), config, error)) return true;
  error = path + ": " + error;
  return false;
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
