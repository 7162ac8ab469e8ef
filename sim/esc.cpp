/*
 * Models one slave controller's 64 KiB memory and the rules the wire sees in it. A wire access
 * passes, in order, through the access hook's admission, the application's before-call and the
 * before-read watches that refresh time-dependent registers. Then comes the byte copy, with writes
 * filtered byte by byte by ecatWritable, then the after-write watches that hand register effects
 * to the AL handler, the EEPROM and the DC clock, and last the done-calls. Device-side accessors
 * skip all of this, and the constructor runs powerOn to build the reset image.
 */
#include "sim/esc.h"

#include <algorithm>
#include <bitset>

#include "master/ethercat_protocol.h"
#include "sim/al_state.h"

namespace orvx::sim {
namespace {

using namespace ecat;

constexpr uint32_t kMemorySize = reg::kEscMemorySize;
// The register area ends where process RAM starts, and the writable-register bitmap covers exactly
// these addresses.
constexpr uint16_t kRegisterAreaEnd = static_cast<uint16_t>(reg::kProcessRamStart);

// Inclusive byte range: last is the final address, not one past it.
struct Range {
  uint16_t first;
  uint16_t last;
};

// Register bytes the wire may write, apart from the FMMU and SM blocks (which depend on how many
// the ESC has) and the process RAM. Everything else in 0x0000-0x0FFF is read-only or absent.
constexpr Range kWritableRegisters[] = {
    {reg::kStationAddress, reg::kStationAddress + 1},
    {reg::kDlControl, reg::kDlControl + 3},
    {reg::kPhysicalRwOffset, reg::kPhysicalRwOffset + 1},
    {reg::kAlControl, reg::kAlControl + 1},
    {reg::kEventMask, reg::kEventMask + 1},
    {reg::kWatchdogDivider, reg::kWatchdogDivider + 1},
    {reg::kWatchdogTimePdi, reg::kWatchdogTimePdi + 1},
    {reg::kWatchdogTimeProcessData, reg::kWatchdogTimeProcessData + 1},
    {reg::kDigitalOutput, reg::kDigitalOutput + 3},
    {reg::kGeneralPurposeOutput, reg::kGeneralPurposeOutput + 7},
};

const std::bitset<kRegisterAreaEnd>& writableRegisterMap() {
  // Built once, on the first call, from kWritableRegisters; later calls return the same bitmap.
  static const std::bitset<kRegisterAreaEnd> map = [] {
    std::bitset<kRegisterAreaEnd> bits;
    for (const Range& r : kWritableRegisters) {
      for (uint32_t a = r.first; a <= r.last; ++a) bits.set(a);
    }
    return bits;
  }();
  return map;
}

// Bytes of an FMMU block the wire may write: logical start .. activate (offsets 0-12).
bool writableFmmuByte(uint16_t offset) {
  return offset <= fmmu::kActivate;
}

// SM status (offset 5) and the PDI control byte (offset 7) belong to the ESC and the PDI.
bool writableSmByte(uint16_t offset) {
  return offset != sm::kStatus && offset != sm::kPdiControl;
}

// A register range whose wire access has an effect beyond memory, and the handler for it.
struct Watch {
  uint16_t first;
  uint16_t last;
  void (Esc::*handler)(uint32_t start, size_t length);
};

// True when an access of `length` bytes from `start` (which may run past 64 KiB and wrap to 0)
// touches the watched range.
bool touches(const Watch& w, uint32_t start, size_t length) {
  // end is one past the last byte as a 32-bit value, so it may exceed 0x10000; the second test
  // catches the part that wrapped to 0x0000. Example: start 0xFFFE and length 4 give end 0x10002,
  // so bytes 0x0000-0x0001 are touched, and a watch with first 0x0001 matches because 1 < 2.
  const uint32_t end = start + static_cast<uint32_t>(length);
  return (w.first < end && w.last >= start) || (end > kMemorySize && w.first < end - kMemorySize);
}

bool inRange(uint16_t address, uint16_t first, uint16_t last) {
  return address >= first && address <= last;
}

}  // namespace

Esc::Esc(const EscIdentity& identity)
    : identity_(identity), memory_(kMemorySize), al_(makeImmediateAlHandler()) {
  // Clamping comes before powerOn so that writeIdentity sees the bounds: 4 ports of 2 descriptor
  // bits fill one byte, and 60 KiB of RAM from 0x1000 ends exactly at 0x10000.
  identity_.portCount = std::clamp<uint8_t>(identity_.portCount, 1, kMaxPorts);
  identity_.fmmuCount = std::min<uint8_t>(identity_.fmmuCount, 16);
  identity_.smCount = std::min<uint8_t>(identity_.smCount, 16);
  identity_.ramKiB = std::min<uint8_t>(identity_.ramKiB, 60);
  powerOn();
}

Esc::~Esc() = default;
Esc::Esc(Esc&&) noexcept = default;
Esc& Esc::operator=(Esc&&) noexcept = default;

void Esc::powerOn() {
  // Read before memory is cleared, so the AL handler learns the state the slave had before this
  // power-on.
  const uint16_t previousState = alState();
  std::fill(memory_.begin(), memory_.end(), 0);
  writeIdentity();
  write32(reg::kDlControl, dl::kControlForwardingRule | 0x00070000u);  // RX FIFO size 7
  write16(reg::kWatchdogDivider, 0x09C2);                              // 100 us
  write16(reg::kWatchdogTimePdi, 1000);
  write16(reg::kWatchdogTimeProcessData, 1000);
  write16(reg::kAlControl, al::kInit);
  write16(reg::kAlStatus, al::kInit);
  // The EEPROM and DC clock start after the register defaults, and DL status is refreshed after
  // the EEPROM so its loaded bit is current; the handler, hook and application are told last, once
  // the reset image is complete.
  eeprom_.powerOn(*this);
  dc_.powerOn(nowNs_);
  refreshDlStatus();
  if (al_) al_->onPowerOn(*this, previousState);
  if (hook_) hook_->poweredOn(*this);
  if (app_) app_->poweredOn(*this);
}

void Esc::writeIdentity() {
  memory_[reg::kType] = identity_.type;
  memory_[reg::kRevision] = identity_.revision;
  write16(reg::kBuild, identity_.build);
  memory_[reg::kFmmuCount] = identity_.fmmuCount;
  memory_[reg::kSmCount] = identity_.smCount;
  memory_[reg::kRamSize] = identity_.ramKiB;
  uint8_t descriptor = 0;
  // Two bits are set per existing port, so two ports give 0x0F.
  for (int port = 0; port < identity_.portCount; ++port) descriptor |= 0x3 << (2 * port);  // MII
  memory_[reg::kPortDescriptor] = descriptor;
  write16(reg::kFeatures, identity_.dc ? (feature::kDcSupported | feature::kDc64Bit) : 0);
  // With an EEPROM the alias register starts at 0 here; eeprom_.powerOn runs after writeIdentity
  // in powerOn.
  write16(reg::kStationAlias, eeprom_.empty() ? identity_.alias : 0);
  memory_[reg::kPdiControl] = identity_.pdiControl;
}

uint16_t Esc::read16(uint16_t address) const {
  // Little endian; the cast wraps the second address, so read16(0xFFFF) takes its high byte from
  // 0x0000.
  return static_cast<uint16_t>(peek(address) | (peek(static_cast<uint16_t>(address + 1)) << 8));
}

uint32_t Esc::read32(uint16_t address) const {
  return read16(address) |
         (static_cast<uint32_t>(read16(static_cast<uint16_t>(address + 2))) << 16);
}

void Esc::write16(uint16_t address, uint16_t value) {
  poke(address, static_cast<uint8_t>(value));
  poke(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

void Esc::write32(uint16_t address, uint32_t value) {
  write16(address, static_cast<uint16_t>(value));
  write16(static_cast<uint16_t>(address + 2), static_cast<uint16_t>(value >> 16));
}

bool Esc::ecatWritable(uint16_t address) const {
  if (address >= kRegisterAreaEnd) {
    // Process RAM is writable up to its configured size: ramKiB 8 allows 0x1000-0x2FFF and drops
    // writes above that.
    return address < reg::kProcessRamStart + identity_.ramKiB * 1024u;
  }
  if (writableRegisterMap().test(address)) return true;
  // EEPROM and DC registers are checked before the FMMU and SM blocks, and their own units decide
  // per byte.
  if (inRange(address, reg::kEepromConfig, reg::kEepromData + 7)) return eeprom_.writable(address);
  if (inRange(address, reg::kDcPortTime0, 0x09FF)) return dc_.writable(address);
  const uint32_t fmmuEnd = reg::kFmmuBase + reg::kFmmuStride * identity_.fmmuCount;
  if (address >= reg::kFmmuBase && address < fmmuEnd) {
    // Offset within one FMMU block; the same rule applies to every block below fmmuCount.
    return writableFmmuByte((address - reg::kFmmuBase) % reg::kFmmuStride);
  }
  const uint32_t smEnd = reg::kSmBase + reg::kSmStride * identity_.smCount;
  if (address >= reg::kSmBase && address < smEnd) {
    return writableSmByte((address - reg::kSmBase) % reg::kSmStride);
  }
  return false;
}

bool Esc::ecatRead(uint16_t address, uint8_t* out, size_t length) {
  if (hook_ && !hook_->admitRead(*this, address, length)) return false;
  if (app_) app_->beforeWireRead(*this, address, length);
  beforeRead(address, length);
  // The index is cast to 16 bits, so a read past 0xFFFF continues at 0x0000.
  for (size_t i = 0; i < length; ++i) out[i] = memory_[static_cast<uint16_t>(address + i)];
  // With no hook, an admitted read always counts as answered.
  return !hook_ || hook_->readDone(*this, address, length);
}

bool Esc::ecatReadOr(uint16_t address, uint8_t* inout, size_t length) {
  if (hook_ && !hook_->admitRead(*this, address, length)) return false;
  if (app_) app_->beforeWireRead(*this, address, length);
  beforeRead(address, length);
  // OR instead of copy lets several slaves answering one broadcast read combine into the same
  // buffer.
  for (size_t i = 0; i < length; ++i) inout[i] |= memory_[static_cast<uint16_t>(address + i)];
  return !hook_ || hook_->readDone(*this, address, length);
}

bool Esc::ecatWrite(uint16_t address, const uint8_t* data, size_t length) {
  if (hook_ && !hook_->admitWrite(*this, address, length)) return false;
  if (app_) app_->beforeWireWrite(*this, address, length);
  bool wrote = false;
  for (size_t i = 0; i < length; ++i) {
    const auto a = static_cast<uint16_t>(address + i);
    // Filtering per byte means a write spanning writable and read-only bytes stores just the
    // writable ones and still succeeds.
    if (!ecatWritable(a)) continue;
    memory_[a] = data[i];
    wrote = true;
  }
  afterWrite(address, length);  // some registers take writes as events, writable or not
  // The done-calls run only when at least one byte was stored; the return is true whenever the
  // hook admitted the write.
  if (wrote && hook_) hook_->writeDone(*this, address, length);
  if (wrote && app_) app_->afterWireWrite(*this, address, length);
  return true;
}

// Registers whose writes have an effect beyond memory. Later layers add their registers here.
void Esc::afterWrite(uint32_t start, size_t length) {
  static constexpr Watch kWatches[] = {
      {reg::kDlControl, reg::kDlControl + 3, &Esc::onDlControl},
      {reg::kAlControl, reg::kAlControl + 1, &Esc::onAlControl},
      {reg::kEepromConfig, reg::kEepromConfig, &Esc::onEepromConfig},
      {reg::kEepromControl, reg::kEepromControl + 1, &Esc::onEepromControl},
      {reg::kDcPortTime0, reg::kDcPortTime0, &Esc::onPortTimeWrite},
      {reg::kDcSystemTime, reg::kDcSystemTime + 7, &Esc::onSystemTimeWrite},
      {reg::kDcSpeedCounterStart, reg::kDcSpeedCounterStart + 1, &Esc::onSpeedCounterWrite},
  };
  // Every watch the access touches runs once, in table order, with the whole access range, so a
  // write covering several watched registers triggers each of their handlers.
  for (const Watch& w : kWatches) {
    if (touches(w, start, length)) (this->*w.handler)(start, length);
  }
}

// Registers whose value depends on the moment the wire reads them.
void Esc::beforeRead(uint32_t start, size_t length) {
  // These run before the bytes are copied, so the read returns the values the handlers have just
  // refreshed.
  static constexpr Watch kWatches[] = {
      {reg::kAlStatus, reg::kAlStatus + 1, &Esc::onAlStatusRead},
      {reg::kEepromControl, reg::kEepromControl + 1, &Esc::onEepromStatusRead},
      {reg::kDcSystemTime, reg::kDcSystemTime + 7, &Esc::onSystemTimeRead},
  };
  for (const Watch& w : kWatches) {
    if (touches(w, start, length)) (this->*w.handler)(start, length);
  }
}

void Esc::onDlControl(uint32_t, size_t) {
  refreshDlStatus();
}

void Esc::onAlControl(uint32_t, size_t) {
  // Passes the whole 16-bit register from memory, so a one-byte write still delivers both bytes.
  if (al_) al_->onControl(*this, read16(reg::kAlControl));
}

void Esc::onAlStatusRead(uint32_t, size_t) {
  if (al_) al_->onStatusRead(*this);
}

void Esc::onEepromConfig(uint32_t, size_t) {
  eeprom_.onConfigWrite(*this);
}

void Esc::onEepromControl(uint32_t, size_t) {
  eeprom_.onControlWrite(*this);
}

void Esc::onEepromStatusRead(uint32_t, size_t) {
  eeprom_.onControlRead(*this);
}

void Esc::onPortTimeWrite(uint32_t, size_t) {
  dc_.onPortTimeWrite(*this, nowNs_);
}

void Esc::onSystemTimeWrite(uint32_t start, size_t length) {
  // Start and length are passed on, since a write may cover only part of the 8-byte system time.
  dc_.onSystemTimeWrite(*this, start, length, nowNs_);
}

void Esc::onSpeedCounterWrite(uint32_t, size_t) {
  dc_.onSpeedCounterWrite(*this, nowNs_);
}

void Esc::onSystemTimeRead(uint32_t, size_t) {
  dc_.refreshSystemTime(*this, nowNs_);
}

uint16_t Esc::alState() const {
  return read16(reg::kAlStatus) & al::kStateMask;
}

void Esc::setAlHandler(std::unique_ptr<AlHandler> handler) {
  al_ = std::move(handler);
}

void Esc::setAccessHook(std::unique_ptr<EscAccessHook> hook) {
  hook_ = std::move(hook);
}

void Esc::setApplication(std::unique_ptr<EscApplication> application) {
  app_ = std::move(application);
}

uint16_t Esc::stationAddress() const {
  return read16(reg::kStationAddress);
}

bool Esc::matchesConfigured(uint16_t adp) const {
  // The station address always matches; the alias matches only while the DL control alias-enable
  // bit is set.
  if (adp == stationAddress()) return true;
  return (read32(reg::kDlControl) & dl::kControlAliasEnable) != 0 &&
         adp == read16(reg::kStationAlias);
}

bool Esc::forwardsForeignFrames() const {
  return (read32(reg::kDlControl) & dl::kControlForwardingRule) == 0;
}

uint16_t Esc::irqBits() const {
  return read16(reg::kEcatEventRequest) & read16(reg::kEventMask);
}

void Esc::setPortLinks(uint8_t mask) {
  // Bits for ports that do not exist are dropped: with 2 ports, mask 0x07 becomes 0x03.
  links_ = mask & static_cast<uint8_t>((1u << identity_.portCount) - 1);
  refreshDlStatus();
}

bool Esc::portOpen(int port) const {
  if (port < 0 || port >= identity_.portCount) return false;
  // Each port has two bits of loop control; port 1 uses bits 2-3.
  switch ((peek(reg::kDlControlLoop) >> (2 * port)) & 0x3) {
    case dl::kLoopOpen:
      return true;
    case dl::kLoopClosed:
      return false;
    default:  // auto and auto-close: open while the port has a link
      return (links_ >> port) & 1;
  }
}

void Esc::refreshDlStatus() {
  uint16_t status = dl::kStatusPdiWatchdog;
  if (eeprom_.configLoaded()) status |= dl::kStatusPdiOperational;  // EEPROM loaded correctly
  // Runs over kMaxPorts, not portCount: a missing port has no link bit in links_ and portOpen
  // returns false for it, so it shows as closed with no link.
  for (int port = 0; port < kMaxPorts; ++port) {
    const bool link = (links_ >> port) & 1;
    if (link) status |= dl::kStatusLinkPort0 << port;
    if (!portOpen(port)) status |= dl::kStatusLoopPort0 << (2 * port);
    if (link) status |= dl::kStatusCommPort0 << (2 * port);
  }
  write16(reg::kDlStatus, status);
}

}  // namespace orvx::sim
