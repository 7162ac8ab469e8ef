/*
 * Turns the words of a slave spec into a SlaveConfig and the DeviceModel it carries. buildSlave
 * picks the base model, copies the model's identity and ESC fields into the slave as defaults,
 * then hands each key=value word to applyKey. applyKey looks the key up in the kKeys table,
 * refuses duplicates and bad values, and writes through a Target that refers to both the slave and
 * a working copy of the model. finish then lays out the bootstrap mailbox, sizes RAM and EEPROM,
 * checks the model and stores it in the slave as a shared const pointer. The keys that place a
 * slave (count, parent, port) are accepted only when the caller passes placeKeys.
 */
#include "sim/segment_keys.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "master/ethercat_protocol.h"
#include "sim/pdo_layout.h"
#include "sim/sii_image.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

// Held as int64 so that the full unsigned 32-bit range fits the signed bounds that parseSigned
// checks against.
constexpr int64_t kU32 = 0xFFFFFFFF;
constexpr uint32_t kMaxEepromBytes = 32768;
constexpr uint32_t kMinEepromBytes = 128;
// Mailbox sizes from 1 to 15 are refused; 0 means no mailbox.
constexpr int64_t kMinMailbox = 16;

// The setters write slave fields (identity, ESC, timing) through s and device fields through m;
// baseDir is only used to resolve relative EEPROM image paths.
struct Target {
  SlaveConfig& s;
  DeviceModel& m;
  std::string_view baseDir;
};

// A numeric key either sets a value already checked against its range, or (`checked`) may
// refuse it with the reason; a text key parses its own value. Keys with none of them are handled
// by the caller (count, model).
struct Key {
  std::string_view name;
  int64_t min;
  int64_t max;
  // Receives a value already parsed and found within [min, max].
  void (*set)(Target&, int64_t);
  // Returns null to accept the value, or the text of allowed values that applyKey puts in
  // parentheses in its error.
  const char* (*checked)(Target&, int64_t) = nullptr;
  bool (*text)(Target&, std::string_view, std::string&) = nullptr;
  // applyKey reports a place key as unknown when the caller does not allow placement.
  bool place = false;  // only on a segment file's `slave` line
};

const char* setMailbox(Target& t, int64_t v) {
  // The table already caps the value at the protocol maximum, so only 1..15 is left to refuse
  // here; mbx=8 yields "0 (no mailbox) or 16 to 1486".
  if (v != 0 && v < kMinMailbox) return "0 (no mailbox) or 16 to 1486";
  setMailboxSize(t.m, static_cast<uint16_t>(v));
  return nullptr;
}

const char* setBootMailbox(Target& t, int64_t v) {
  if (v != 0 && v < kMinMailbox) return "0 (as the mailbox) or 16 to 1486";
  t.m.bootMailboxSize = static_cast<uint16_t>(v);
  return nullptr;
}

const char* setEepromSize(Target& t, int64_t v) {
  // The table has already limited v to 128..32768, so v is positive and this test passes only for
  // powers of two: 192 & 191 is 128, so 192 is refused, while 256 & 255 is 0.
  if ((v & (v - 1)) != 0) return "a power of two from 128 to 32768";
  t.m.eepromBytes = static_cast<uint32_t>(v);
  return nullptr;
}

// Process data of a chosen size replaces what the model lists in its SII, which it must have:
// a device sized otherwise (an SoE drive) or without process data has nothing to resize.
const char* setBits(Target& t, bool outputs, int64_t v) {
  // Refused only when both PDO lists are empty.
  if (t.m.rxPdos.empty() && t.m.txPdos.empty()) {
    return "the model lists no PDOs in its SII to size";
  }
  setProcessDataBits(t.m, outputs, static_cast<uint32_t>(v));
  return nullptr;
}

const char* setCompleteSubIndex0(Target& t, int64_t v) {
  if (v != 8 && v != 16) return "8 or 16";
  t.m.completeSubIndex0Bits = static_cast<uint8_t>(v);
  return nullptr;
}

bool setName(Target& t, std::string_view v, std::string& error) {
  if (v.empty() || v.size() > 255) {
    error = "'name' takes 1 to 255 characters";
    return false;
  }
  t.m.deviceName = std::string(v);
  return true;
}

bool setProtocols(Target& t, std::string_view v, std::string& error) {
  static constexpr std::pair<std::string_view, uint16_t> kNames[] = {
      {"coe", ecat::mbx::kProtocolCoe},
      {"foe", ecat::mbx::kProtocolFoe},
      {"soe", ecat::mbx::kProtocolSoe},
      {"eoe", ecat::mbx::kProtocolEoe},
  };
  uint16_t protocols = 0;
  size_t at = 0;
  // Splits at commas: for "coe,foe" the first item is "coe" and at becomes 4, the second is "foe"
  // and at becomes 8, past the size of 7, which ends the loop. An empty value, or a trailing
  // comma, yields an empty item and is refused. "none" skips the loop and leaves no protocol set.
  while (v != "none" && at <= v.size()) {
    const std::string_view item = v.substr(at, v.find(',', at) - at);
    at += item.size() + 1;
    const auto* known = std::find_if(std::begin(kNames), std::end(kNames),
                                     [item](const auto& entry) { return entry.first == item; });
    if (known == std::end(kNames)) {
      error = "bad protocol '" + std::string(item) + "' (coe, foe, soe, eoe, comma-separated, " +
              "or none)";
      return false;
    }
    protocols |= known->second;
  }
  t.m.mailbox.protocols = protocols;
  return true;
}

bool setGarbage(Target& t, std::string_view v, std::string& error) {
  static constexpr std::pair<std::string_view, SiiGarbage> kKinds[] = {
      {"none", SiiGarbage::kNone},    {"long-string", SiiGarbage::kLongString},
      {"no-end", SiiGarbage::kNoEnd}, {"overrun", SiiGarbage::kOverrun},
      {"all", SiiGarbage::kAll},
  };
  for (const auto& [name, kind] : kKinds) {
    if (v == name) {
      t.m.garbage = kind;
      return true;
    }
  }
  error = "bad value '" + std::string(v) + "' for 'garbage' (long-string, no-end, overrun, all, " +
          "none)";
  return false;
}

bool setEepromFile(Target& t, std::string_view v, std::string& error) {
  std::string path(v);
  // Absolute paths, and every path when baseDir is empty, are opened as given, so relative ones
  // then resolve against the working directory.
  if (!path.empty() && path[0] != '/' && !t.baseDir.empty()) {
    path = std::string(t.baseDir) + "/" + path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "EEPROM image '" + path + "' cannot be read";
    return false;
  }
  // One byte more than the largest EEPROM tells a file that is too long (or endless) apart.
  std::vector<char> bytes(kMaxEepromBytes + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  // At least 16 bytes and an even count, because the image is stored as 16-bit words.
  if (bytes.size() < 16 || bytes.size() > kMaxEepromBytes || bytes.size() % 2 != 0) {
    const std::string size =
        bytes.size() > kMaxEepromBytes ? "more than 32768" : std::to_string(bytes.size());
    error = "EEPROM image '" + path + "' has " + size + " bytes (an even number from 16 to 32768)";
    return false;
  }
  t.m.eepromFile = path;
  t.m.eepromImage.resize(bytes.size() / 2);
  for (size_t i = 0; i < t.m.eepromImage.size(); ++i) {
    // Little-endian: the bytes 0x34, 0x12 become the word 0x1234.
    t.m.eepromImage[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return true;
}

template <class T>
T as(int64_t v) {
  return static_cast<T>(v);
}

// clang-format off
constexpr Key kKeys[] = {
    {"vendor", 0, kU32, [](Target& t, int64_t v) { t.s.vendorId = as<uint32_t>(v); }},
    {"product", 0, kU32, [](Target& t, int64_t v) { t.s.productCode = as<uint32_t>(v); }},
    {"revision", 0, kU32, [](Target& t, int64_t v) { t.s.revision = as<uint32_t>(v); }},
    {"serial", 0, kU32, [](Target& t, int64_t v) { t.s.serial = as<uint32_t>(v); }},
    {"alias", 0, 0xFFFF, [](Target& t, int64_t v) { t.s.alias = as<uint16_t>(v); }},
    {"dc", 0, 1, [](Target& t, int64_t v) { t.s.dc = v != 0; }},
    {"ports", 2, 4, [](Target& t, int64_t v) { t.s.ports = as<uint8_t>(v); }},
    {"ram", 1, 60, [](Target& t, int64_t v) { t.s.ramKiB = as<uint8_t>(v); }},
    {"count", 1, kMaxSlaves, nullptr, nullptr, nullptr, true},
    {"parent", 1, kMaxSlaves, [](Target& t, int64_t v) { t.s.parent = as<int>(v - 1); }, nullptr, nullptr, true},
    {"port", 1, 3, [](Target& t, int64_t v) { t.s.parentPort = as<uint8_t>(v); }, nullptr, nullptr, true},
    {"model", 0, 0, nullptr},
    {"name", 0, 0, nullptr, nullptr, &setName},
    {"mbx", 0, ecat::mbx::kMaxSize, nullptr, &setMailbox},
    {"protocols", 0, 0, nullptr, nullptr, &setProtocols},
    {"boot", 0, 1, [](Target& t, int64_t v) { t.m.boot = v != 0; }},
    {"boot-mbx", 0, ecat::mbx::kMaxSize, nullptr, &setBootMailbox},
    {"in", 0, kMaxProcessDataBits, nullptr, [](Target& t, int64_t v) { return setBits(t, false, v); }},
    {"out", 0, kMaxProcessDataBits, nullptr, [](Target& t, int64_t v) { return setBits(t, true, v); }},
    {"nolrw", 0, 1, [](Target& t, int64_t v) { t.m.noLrw = v != 0; }},
    {"ca-sub0", 8, 16, nullptr, &setCompleteSubIndex0},
    {"ebus", -32768, 32767, [](Target& t, int64_t v) { t.m.ebusCurrentMa = as<int16_t>(v); }},
    {"al-delay", 0, 1000000, [](Target& t, int64_t v) { t.m.alDelayReads = as<uint32_t>(v); }},
    {"al-delay-us", 0, 60000000, [](Target& t, int64_t v) { t.m.alDelayUs = as<uint32_t>(v); }},
    {"eeprom", 0, 0, nullptr, nullptr, &setEepromFile},
    {"eeprom-size", kMinEepromBytes, kMaxEepromBytes, nullptr, &setEepromSize},
    {"eeprom-save", 0, 1, [](Target& t, int64_t v) { t.m.eepromSave = v != 0; }},
    {"eeprom8", 0, 1, [](Target& t, int64_t v) { t.m.eeprom8 = v != 0; }},
    {"eeprom-busy", 0, 1000, [](Target& t, int64_t v) { t.m.eepromBusyPolls = as<uint32_t>(v); }},
    {"eeprom-us", 0, 1000000, [](Target& t, int64_t v) { t.m.eepromReadUs = as<uint32_t>(v); }},
    {"eeprom-write-us", 0, 1000000, [](Target& t, int64_t v) { t.m.eepromWriteUs = as<uint32_t>(v); }},
    {"nostrings", 0, 1, [](Target& t, int64_t v) { t.m.noStrings = v != 0; }},
    {"sms", 0, 255, [](Target& t, int64_t v) { t.m.smEntries = as<int>(v); }},
    {"garbage", 0, 0, nullptr, nullptr, &setGarbage},
    {"cable", 0, 1000000, [](Target& t, int64_t v) { t.s.cableNs = as<uint32_t>(v); }},
    {"fwd", 0, 1000000, [](Target& t, int64_t v) { t.s.forwardNs = as<uint32_t>(v); }},
    {"proc", 0, 1000000, [](Target& t, int64_t v) { t.s.processNs = as<uint32_t>(v); }},
    {"dc-start", 0, INT64_MAX, [](Target& t, int64_t v) { t.s.dcStartNs = as<uint64_t>(v); }},
    {"drift", -10000, 10000, [](Target& t, int64_t v) { t.s.driftPpm = as<int32_t>(v); }},
};
// clang-format on

const Key* findKey(std::string_view name) {
  // Linear search; names in the table are unique, so the first match is the only one.
  for (const Key& k : kKeys) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// Limits as a user would write them: small ones in decimal, register-sized ones in hex.
std::string limit(int64_t value) {
  // 1000 prints as "1000", 0xFFFF as "0xFFFF" and kU32 as "0xFFFFFFFF"; negative limits such as
  // -32768 stay decimal.
  if (value < 0xFFFF) return std::to_string(value);
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

std::string_view valueOf(std::string_view word) {
  // Called only on words that hold '=', so the value starts right after the first '='.
  return word.substr(word.find('=') + 1);
}

// The model the words name: `model=` if given (it must exist), else NAME if it is one.
bool baseModel(const std::vector<std::string_view>& words, DeviceModel& m, std::string& error) {
  std::string_view name = words[0];
  bool explicitModel = false;
  // If model= is given more than once the last one is taken here; applyKey later refuses the
  // repeat anyway.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i].substr(0, 6) != "model=") continue;
    name = valueOf(words[i]);
    explicitModel = true;
  }
  if (const DeviceModel* found = findDeviceModel(name)) {
    m = *found;
    return true;
  }
  // Only an explicit model= must name a known model; a NAME that is not one becomes a label.
  if (explicitModel) {
    std::string known;
    for (std::string_view n : deviceModelNames())
      known += (known.empty() ? "" : ", ") + std::string(n);
    error = "unknown model '" + std::string(name) + "' (models: " + known + ")";
    return false;
  }
  // The generic device is named after NAME.
  m = genericDevice(words[0]);
  return true;
}

bool applyKey(std::string_view word, bool placeKeys, Target& t, uint64_t& count,
              std::vector<std::string_view>& seen, std::string& error) {
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos) {
    error = "expected key=value, got '" + std::string(word) + "'";
    return false;
  }
  const std::string_view name = word.substr(0, eq);
  const Key* key = findKey(name);
  // Place keys are reported as unknown when placement is not allowed; the list still names every
  // key in the table.
  if (!key || (key->place && !placeKeys)) {
    error = "unknown key '" + std::string(name) + "' (keys: " + slaveKeyList() + ")";
    return false;
  }
  for (std::string_view n : seen) {
    if (n == name) {
      error = "key '" + std::string(name) + "' given twice";
      return false;
    }
  }
  seen.push_back(name);
  const std::string_view text = word.substr(eq + 1);
  // Text keys parse and store their own value and report their own error.
  if (key->text) return key->text(t, text, error);
  // The model key is only recorded in seen here, so that a second model= is caught as a duplicate.
  if (key->name == "model") return true;  // taken by baseModel
  int64_t value = 0;
  const bool inRange = parseSigned(text, key->min, key->max, value);
  // The check runs only on in-range values, so a refusal text always belongs to a number that
  // parsed.
  const char* refused = inRange && key->checked ? key->checked(t, value) : nullptr;
  if (!inRange || refused) {
    error = "bad value '" + std::string(text) + "' for '" + std::string(name) + "' (" +
            (refused ? std::string(refused)
                     : "a number from " + limit(key->min) + " to " + limit(key->max)) +
            ")";
    return false;
  }
  // Of the keys that reach this point, only count has neither set nor checked, so its value goes
  // to the caller's count.
  if (key->set) {
    key->set(t, value);
  } else if (!key->checked) {
    count = static_cast<uint64_t>(value);
  }
  return true;
}

bool given(const std::vector<std::string_view>& seen, std::string_view key) {
  return std::find(seen.begin(), seen.end(), key) != seen.end();
}

// The smallest EEPROM (a power of two, at most 32 KiB) that holds the built SII image.
uint32_t eepromNeeded(DeviceModel m) {
  size_t bytes = 0;
  while (m.eepromBytes < kMaxEepromBytes && !siiImageFits(m, bytes)) m.eepromBytes *= 2;
  return m.eepromBytes;
}

// The model as the slave's keys left it: consistent bootstrap mailbox, checked layout and SII.
// Process RAM and EEPROM grow to what the device needs unless a key fixed their size.
bool finish(SlaveConfig& s, DeviceModel m, const std::vector<std::string_view>& seen,
            std::string& error) {
  // Laid out first, since the RAM and SII sizes below depend on the mailboxes.
  layoutBootMailbox(m);
  // RAM only grows here, to what the mailboxes and process data need, and keeps its size when the
  // ram key was given.
  if (!given(seen, "ram")) s.ramKiB = std::max(s.ramKiB, processRamNeeded(m));
  m.ramKiB = s.ramKiB;
  // Writes can only be saved into a file the image was read from.
  if (m.eepromSave && m.eepromFile.empty()) {
    error = "slave '" + s.name + "': eeprom-save=1 needs an image file (eeprom=PATH)";
    return false;
  }
  if (!checkDeviceModel(m, error)) {
    error = "slave '" + s.name + "': " + error;
    return false;
  }
  while (m.eepromBytes < m.eepromImage.size() * 2) m.eepromBytes *= 2;
  // A loaded image fixes the size through the loop above; without one the size grows to fit the
  // built SII unless eeprom-size set it.
  if (m.eepromImage.empty() && !given(seen, "eeprom-size")) m.eepromBytes = eepromNeeded(m);
  // m is moved into the slave here, so the check below reads the model back through s.
  s.model = std::make_shared<const DeviceModel>(std::move(m));
  size_t bytes = 0;
  // deviceModelOf applies the slave's identity and ESC fields, so the size check covers the SII as
  // the slave will actually build it.
  if (s.model->eepromImage.empty() && !siiImageFits(deviceModelOf(s), bytes)) {
    error = "the SII image (" + std::to_string(bytes) + " bytes) does not fit into " +
            std::to_string(s.model->eepromBytes) + " bytes of EEPROM (eeprom-size)";
    return false;
  }
  return true;
}

}  // namespace

std::string slaveKeyList() {
  std::string list;
  // Space-separated, in table order.
  for (const Key& k : kKeys) list += (list.empty() ? "" : " ") + std::string(k.name);
  return list;
}

bool buildSlave(const std::vector<std::string_view>& words, bool placeKeys,
                std::string_view baseDir, SlaveConfig& s, uint64_t& count, std::string& error) {
  // The first word must be a name and not a key, since it picks the model and labels the slave.
  if (words.empty() || words[0].find('=') != std::string_view::npos) {
    error = "'slave' needs a model or name first";
    return false;
  }
  DeviceModel m;
  if (!baseModel(words, m, error)) return false;
  // The slave keeps NAME as its label even when model= chose another model.
  s.name = std::string(words[0]);
  // Copied from the model as defaults that the keys may override; deviceModelOf later writes them
  // back over the model.
  s.vendorId = m.vendorId;
  s.productCode = m.productCode;
  s.revision = m.revision;
  s.serial = m.serial;
  s.alias = m.alias;
  s.dc = m.dc;
  s.ports = m.ports;
  s.ramKiB = m.ramKiB;
  // Reset so that a spec without count adds exactly one slave.
  count = 1;
  Target target{s, m, baseDir};
  std::vector<std::string_view> seen;
  for (size_t i = 1; i < words.size(); ++i) {
    if (!applyKey(words[i], placeKeys, target, count, seen, error)) return false;
  }
  return finish(s, std::move(m), seen, error);
}

}  // namespace orvx::sim
