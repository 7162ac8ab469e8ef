// The segment file: a line-based description of a virtual segment.
//
//   # a junction with a branch on its port 3, a line behind its port 1, a ring back to the master
//   slave junction ports=4
//   slave coe parent=1 port=3 dc=1 drift=-20
//   slave plain parent=1 port=1 count=2
//   ring on
//
// `slave NAME [key=value ...]` adds a slave (or `count` equal ones). NAME is a device model
// (device_model.h: plain, coe, generic, ...) or a free label for a generic device; `model=`
// picks the model explicitly and leaves NAME a label. Slaves are listed in the order a frame
// reaches them (their auto-increment positions): behind a junction the branch on port 3 first,
// then port 1, then port 2.
//
// Keys (numbers decimal or 0x-hex):
//   identity and ESC  vendor product revision serial (32-bit), alias (16-bit, SII word 4),
//                     dc=0|1, ports=2..4, ram=KiB (1..60; default: the model's, grown to hold
//                     its mailboxes and process data)
//   place             parent=K port=P: attached to port P (1..3) of slave K (1-based, declared
//                     before); default: port 1 of the previous slave. count=N (1..1024)
//   device            model=NAME, name=TEXT (SII device name), mbx=SIZE (0 or 16..1486, both
//                     mailboxes), protocols=coe,foe,soe,eoe|none, boot=0|1, boot-mbx=SIZE
//                     (0 or 16..1486: bootstrap mailboxes of their own size, from the
//                     mailbox's start; 0: the standard ones), nolrw=0|1,
//                     ca-sub0=8|16 (sub-index 0 of complete-access uploads: 16 bits as the
//                     standard has it, or unpadded 8 before byte-wide entries such as those
//                     of 0x1C00, as some slave stacks send it),
//                     ebus=mA (signed), al-delay=READS, al-delay-us=US,
//                     in=BITS out=BITS (0..65535: inputs / outputs in place of the model's
//                     SII PDOs, see pdo_layout.h; models without SII PDOs refuse them)
//   EEPROM and SII    eeprom=PATH (raw little-endian image, relative to the segment file),
//                     eeprom-save=0|1 (1: EEPROM writes go back into that file, see
//                     eeprom_file.h),
//                     eeprom-size=BYTES (power of two, 128..32768; default: the model's,
//                     grown to hold the SII image), eeprom8=0|1,
//                     eeprom-busy=POLLS, eeprom-us=US (wall time of a read or reload;
//                     default: an I2C EEPROM at 400 kHz, 180 us for 4 bytes, 270 us for 8),
//                     eeprom-write-us=US (of a write with its write cycle; default 5100),
//                     nostrings=0|1, sms=N (SM entries, 0..255),
//                     garbage=long-string|no-end|overrun|all|none
//   timing            cable=NS (cable into port 0), fwd=NS (port to port through the ESC),
//                     proc=NS (extra through the processing unit, so on the way out only; see
//                     dc_timing.h), dc-start=NS (local clock at power-on), drift=PPM
//                     (-10000..10000)
// `eeprom-time fast|real` sets the wall time of the EEPROMs of slaves without eeprom-us and
// eeprom-write-us keys: none (for fast tests), or what an I2C EEPROM takes (the default).
// `ring on|off` attaches a second master end to port 1 of the last slave of the main line
// (slave 1, then port 1 to port 1). `#` starts a comment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"

namespace orvx::sim {

inline constexpr size_t kMaxSlaves = 1024;
inline constexpr uint32_t kDefaultCableNs = 200;
inline constexpr uint32_t kDefaultForwardNs = 300;

struct SlaveConfig {
  std::string name;  // model name or free label
  uint32_t vendorId = 0;
  uint32_t productCode = 0;
  uint32_t revision = 0;
  uint32_t serial = 0;
  uint16_t alias = 0;
  bool dc = false;
  uint8_t ports = 2;
  uint8_t ramKiB = 8;
  int line = 0;  // where it was declared

  // Port 0 hangs on port `parentPort` of slave `parent` (0-based); -1: port 1 of the slave
  // before it (the first slave hangs on the master).
  int parent = -1;
  uint8_t parentPort = 1;

  uint32_t cableNs = kDefaultCableNs;
  uint32_t forwardNs = kDefaultForwardNs;
  uint32_t processNs = 0;
  std::optional<uint64_t> dcStartNs;  // default: 1 ms per position
  int32_t driftPpm = 0;

  // The device; null: a generic device named `name`. Identity and ESC fields above override
  // the model's (see deviceModelOf).
  std::shared_ptr<const DeviceModel> model;
};

struct SegmentConfig {
  std::vector<SlaveConfig> slaves;
  bool ring = false;
  // EEPROMs of slaves without eeprom-us / eeprom-write-us keys take no wall time (fast tests);
  // otherwise they take what an I2C EEPROM takes.
  bool fastEeprom = false;
};

// Parses a segment file's text. Returns false with `error` = "line N: what is wrong" (config
// left partly filled). Relative EEPROM image paths are taken from `baseDir` (default: the
// working directory).
bool parseSegmentConfig(std::string_view text, SegmentConfig& config, std::string& error,
                        std::string_view baseDir = {});

// Reads and parses a file; errors name the file: "FILE: line N: ...".
bool loadSegmentConfig(const std::string& path, SegmentConfig& config, std::string& error);

// One slave from "NAME [key=value ...]" as on a `slave` line, without the keys that place it
// (parent, port, count). False with `error` naming what is wrong.
bool parseSlaveSpec(std::string_view text, SlaveConfig& slave, std::string& error);

// The slave's device: its model (or a generic one) with the slave's identity and ESC fields.
DeviceModel deviceModelOf(const SlaveConfig& slave);

// Microseconds an EEPROM read (or reload) and write of the slave keep its interface busy.
struct EepromTime {
  uint32_t readUs = 0;
  uint32_t writeUs = 0;
};
EepromTime eepromTimeOf(const DeviceModel& model, bool fastEeprom);

// A line of `count` generic slaves named "slave", for tests and defaults.
SegmentConfig lineOf(size_t count, bool ring = false);

}  // namespace orvx::sim
