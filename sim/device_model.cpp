#include "sim/device_model.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/modules/module_models.h"
#include "sim/pdo_layout.h"

namespace orvx::sim {
namespace {

// The segment's own devices carry this vendor id, so that they are never taken for a maker's.
constexpr uint32_t kSimVendor = 0x00000A55;
constexpr uint16_t kProcessRam = 0x1000;
constexpr uint16_t kProcessDataAlign = 0x80;
constexpr uint32_t kMaxProcessRamKiB = 60;

// Sync-manager control bytes (EtherCAT standard, register 0x0804): mode in bits 0-1 (00
// buffered, 10 mailbox), direction in bits 2-3 (01: the master writes), PDI interrupt bit 5,
// watchdog trigger bit 6.
constexpr uint8_t kControlMailboxOut = 0x26;
constexpr uint8_t kControlMailboxIn = 0x22;
constexpr uint8_t kControlOutputs = 0x64;
constexpr uint8_t kControlInputs = 0x20;

// CoE details (general category byte 5): SDO 0x01, SDO information 0x02, PDO assign 0x04, PDO
// configuration 0x08, PDO upload 0x10, complete access 0x20.
constexpr uint8_t kCoeFull = 0x2F;
constexpr uint8_t kDataTypeBool = 0x01;
constexpr uint8_t kDataTypeUnsigned16 = 0x06;
constexpr uint8_t kDataTypeUnsigned32 = 0x07;
constexpr uint16_t kSoeAtList = 16;
constexpr uint16_t kSoeMdtList = 24;

uint16_t alignUp(uint32_t value, uint32_t step) {
  return static_cast<uint16_t>((value + step - 1) / step * step);
}

Pdo bitPdo(uint16_t index, uint8_t sm, uint16_t object, const char* name) {
  Pdo pdo{index, sm, 0, 0, name, {}};
  for (uint8_t bit = 1; bit <= 8; ++bit) {
    pdo.entries.push_back(
        {object, bit, kDataTypeBool, 1, std::string(name) + " " + std::to_string(bit), 0});
  }
  return pdo;
}

// A simple 8-in/8-out I/O without a mailbox: its PDOs exist only in the SII.
DeviceModel plainIo() {
  DeviceModel m;
  m.productCode = 0x00000100;
  m.deviceName = "plain device";
  m.groupName = "sim i/o";
  m.orderNumber = "SIM-PLAIN";
  m.fmmus = {1, 2};
  m.rxPdos = {bitPdo(0x1600, 2, 0x7000, "Output")};
  m.txPdos = {bitPdo(0x1A00, 3, 0x6000, "Input")};
  m.ebusCurrentMa = 90;
  return m;
}

// CoE (SDO information, complete access, changeable PDO assignment and mapping) over 128-byte
// mailboxes, with a 16-bit output and 48 bits of inputs.
DeviceModel coeBase(uint32_t productCode, const char* name) {
  DeviceModel m;
  m.productCode = productCode;
  m.deviceName = name;
  m.groupName = "sim mailbox";
  m.orderNumber = "SIM-COE";
  m.mailbox.protocols = ecat::mbx::kProtocolCoe;
  m.coeDetails = kCoeFull;
  m.fmmus = {1, 2, 3};
  m.rxPdos = {{0x1600, 2, 0, 0, "Outputs", {{0x7000, 1, kDataTypeUnsigned16, 16, "Value", 0}}}};
  m.txPdos = {{0x1A00,
               3,
               0,
               0,
               "Inputs",
               {{0x6000, 1, kDataTypeUnsigned16, 16, "Status", 0},
                {0x6000, 2, kDataTypeUnsigned32, 32, "Counter", 0}}}};
  setMailboxSize(m, 128);
  return m;
}

// A mailbox device with CoE (SDO information, complete access), FoE in BOOT and SoE.
DeviceModel coeDevice() {
  DeviceModel m = coeBase(0x00000200, "coe device");
  m.boot = true;
  m.mailbox.protocols |= ecat::mbx::kProtocolFoe | ecat::mbx::kProtocolSoe;
  m.foeDetails = 1;
  m.soeChannels = 1;
  setMailboxSize(m, 128);
  return m;
}

// CoE devices whose dictionaries show known slave faults (dictionary_catalog.h); their SII is
// correct, PDO categories included, so that a master can fall back on it.
DeviceModel coeSm2Type2() {
  return coeBase(0x00000201, "coe device, SM types 2/3");
}

DeviceModel coeNoMapping() {
  return coeBase(0x00000202, "coe device without mapping objects");
}

DeviceModel coeAbsurdCounts() {
  return coeBase(0x00000203, "coe device with absurd counts");
}

// An SoE drive: its telegrams are sized by IDN 24 (MDT) and 16 (AT) of the catalog's drive,
// and its SII lists no PDOs.
DeviceModel soeDrive() {
  DeviceModel m;
  m.productCode = 0x00000300;
  m.deviceName = "soe drive";
  m.groupName = "sim mailbox";
  m.orderNumber = "SIM-SOE";
  m.mailbox.protocols = ecat::mbx::kProtocolSoe;
  m.soeChannels = 1;
  m.fmmus = {1, 2, 3};
  const IdnTable drive = standardDrive();
  m.driveOutputBits = soeTelegramBits(drive, kSoeMdtList);
  m.driveInputBits = soeTelegramBits(drive, kSoeAtList);
  setMailboxSize(m, 128);
  return m;
}

DeviceModel generic() {
  return genericDevice("generic device");
}

struct Registered {
  std::string_view name;
  DeviceModel (*build)();
};

// Every model a segment file can name. Adding one is a builder above and a line here.
constexpr Registered kModels[] = {
    {"plain", &plainIo},
    {"coe", &coeDevice},
    {"coe-sm2-type2", &coeSm2Type2},
    {"coe-no-mapping", &coeNoMapping},
    {"coe-absurd-counts", &coeAbsurdCounts},
    {"soe-drive", &soeDrive},
    {"generic", &generic},
};

DeviceModel finish(DeviceModel m, std::string_view name) {
  m.model = std::string(name);
  if (m.vendorId == 0) m.vendorId = kSimVendor;
  if (m.revision == 0) m.revision = 0x00010000;
  layoutSyncManagers(m);
  return m;
}

// The segment's own devices, then the module models.
const std::vector<DeviceModel>& registry() {
  static const std::vector<DeviceModel> models = [] {
    std::vector<DeviceModel> built;
    for (const Registered& r : kModels) built.push_back(finish(r.build(), r.name));
    for (const NamedModel& r : moduleModels()) built.push_back(finish(r.build(), r.name));
    return built;
  }();
  return models;
}

uint32_t sumBits(const std::vector<Pdo>& pdos, int sm) {
  uint32_t bits = 0;
  for (const Pdo& pdo : pdos) {
    if (sm < 0 || pdo.sm == sm) bits += pdo.bits();
  }
  return bits;
}

}  // namespace

uint32_t Pdo::bits() const {
  uint32_t total = 0;
  for (const PdoEntry& e : entries) total += e.bitLength;
  return total;
}

uint16_t DeviceModel::processDataBytes(int sm) const {
  const uint32_t drive = sm == 2 ? driveOutputBits : sm == 3 ? driveInputBits : 0;
  return static_cast<uint16_t>((sumBits(rxPdos, sm) + sumBits(txPdos, sm) + drive + 7) / 8);
}

uint32_t DeviceModel::inputBits() const {
  return sumBits(txPdos, -1) + driveInputBits;
}

uint32_t DeviceModel::outputBits() const {
  return sumBits(rxPdos, -1) + driveOutputBits;
}

const DeviceModel* findDeviceModel(std::string_view name) {
  for (const DeviceModel& m : registry()) {
    if (m.model == name) return &m;
  }
  return nullptr;
}

std::vector<std::string_view> deviceModelNames() {
  std::vector<std::string_view> names;
  for (const DeviceModel& m : registry()) names.push_back(m.model);
  return names;
}

DeviceModel genericDevice(std::string_view label) {
  DeviceModel m;
  m.model = "generic";
  m.vendorId = kSimVendor;
  m.deviceName = std::string(label);
  m.groupName = "sim";
  return m;
}

void layoutSyncManagers(DeviceModel& m) {
  m.syncManagers.clear();
  const bool processData =
      !m.rxPdos.empty() || !m.txPdos.empty() || m.driveOutputBits > 0 || m.driveInputBits > 0;
  if (!m.mailbox.present() && !processData) return;
  uint32_t next = kProcessRam;
  if (m.mailbox.present()) {
    const MailboxSpec& b = m.mailbox;
    m.syncManagers.push_back(
        {b.outStart, b.outSize, kControlMailboxOut, 0, 1, SmType::kMailboxOut});
    m.syncManagers.push_back({b.inStart, b.inSize, kControlMailboxIn, 0, 1, SmType::kMailboxIn});
    next = std::max<uint32_t>(b.outStart + b.outSize, b.inStart + b.inSize);
  } else {
    m.syncManagers.resize(2);
  }
  const uint16_t outStart = alignUp(next, kProcessDataAlign);
  const uint16_t outBytes = m.processDataBytes(2);
  const uint16_t inStart =
      static_cast<uint16_t>(outStart + std::max(kProcessDataAlign, alignUp(outBytes, 8)));
  const uint16_t inBytes = m.processDataBytes(3);
  m.syncManagers.push_back({outStart, outBytes, kControlOutputs, 0,
                            static_cast<uint8_t>(outBytes > 0), SmType::kOutputs});
  m.syncManagers.push_back({alignUp(inStart, 8), inBytes, kControlInputs, 0,
                            static_cast<uint8_t>(inBytes > 0), SmType::kInputs});
}

void setMailboxSize(DeviceModel& m, uint16_t size) {
  MailboxSpec& b = m.mailbox;
  b.outStart = size > 0 ? kProcessRam : 0;
  b.inStart = size > 0 ? static_cast<uint16_t>(kProcessRam + size) : 0;
  b.outSize = size;
  b.inSize = size;
  layoutBootMailbox(m);
  if (size == 0) b.protocols = 0;
  layoutSyncManagers(m);
}

void layoutBootMailbox(DeviceModel& m) {
  MailboxSpec& b = m.mailbox;
  const bool bootstrap = m.boot && b.present();
  const uint16_t size = m.bootMailboxSize != 0 ? m.bootMailboxSize : b.outSize;
  b.bootOutStart = bootstrap ? b.outStart : 0;
  b.bootOutSize = bootstrap ? size : 0;
  b.bootInStart = bootstrap ? (m.bootMailboxSize != 0 ? b.outStart + size : b.inStart) : 0;
  b.bootInSize = bootstrap ? size : 0;
}

AlRequirements alRequirementsOf(const DeviceModel& m) {
  AlRequirements r;
  const MailboxSpec& b = m.mailbox;
  r.mailbox = b.present();
  r.out = {b.outStart, b.outSize};
  r.in = {b.inStart, b.inSize};
  r.boot = m.boot;
  r.bootOut = {b.bootOutStart, b.bootOutSize};
  r.bootIn = {b.bootInStart, b.bootInSize};
  for (size_t n = 0; n < m.syncManagers.size() && n < r.processData.size(); ++n) {
    const SmType type = m.syncManagers[n].type;
    if (type != SmType::kOutputs && type != SmType::kInputs) continue;
    r.processData[n] = {m.processDataBytes(static_cast<int>(n)), type == SmType::kOutputs};
  }
  r.delayReads = m.alDelayReads;
  r.delayUs = m.alDelayUs;
  return r;
}

bool checkDeviceModel(const DeviceModel& m, std::string& error) {
  const uint32_t ramEnd = kProcessRam + m.ramKiB * 1024u;
  for (size_t i = 0; i < m.syncManagers.size(); ++i) {
    const SyncManagerSpec& s = m.syncManagers[i];
    if (s.length == 0) continue;
    if (s.start < kProcessRam || s.start + s.length > ramEnd) {
      error = "sync manager " + std::to_string(i) + " (" + std::to_string(s.length) +
              " bytes) does not fit into " + std::to_string(m.ramKiB) + " KiB of process RAM";
      return false;
    }
  }
  if (m.mailbox.protocols != 0 && !m.mailbox.present()) {
    error = "mailbox protocols need a mailbox (mbx=SIZE)";
    return false;
  }
  return true;
}

uint8_t processRamNeeded(const DeviceModel& m) {
  uint32_t end = kProcessRam;
  for (const SyncManagerSpec& s : m.syncManagers) {
    if (s.length > 0) end = std::max<uint32_t>(end, uint32_t{s.start} + s.length);
  }
  end = std::max<uint32_t>(end, uint32_t{m.mailbox.bootInStart} + m.mailbox.bootInSize);
  const uint32_t kib = (end - kProcessRam + 1023) / 1024;
  return static_cast<uint8_t>(std::clamp<uint32_t>(kib, 1, kMaxProcessRamKiB));
}

}  // namespace orvx::sim
