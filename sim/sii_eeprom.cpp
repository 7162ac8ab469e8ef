/*
 * Emulates the ESC's EEPROM interface on top of an array of 16-bit words. The ESC calls powerOn
 * first, then sends wire writes of the config byte to onConfigWrite, wire writes of the control
 * word to onControlWrite and status reads to onControlRead, and asks writable before any wire
 * write to 0x0500-0x050F. onControlWrite starts a command in running_, which stays busy until
 * enough status polls and enough ESC time have passed; complete then does the read, write or
 * reload. render rebuilds the status word and the PDI-access byte from the member fields, so those
 * registers only mirror this object's state.
 */
#include "sim/sii_eeprom.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"
#include "sim/sii_image.h"

namespace orvx::sim {
namespace {

using namespace ecat;

constexpr uint16_t kCommandNone = 0x0000;
constexpr uint16_t kCommandRead = 0x0100;
constexpr uint16_t kCommandWrite = 0x0200;
constexpr uint16_t kCommandReload = 0x0400;  // command value 100b
constexpr uint16_t kTwoAddressBytes = 0x0080;
// Compared with the byte size in render: a 4096-byte EEPROM (2048 words) reports two address
// bytes, a 2048-byte one does not.
constexpr size_t kTwoAddressBytesAbove = 2048;  // EEPROMs above 16 Kbit
constexpr uint8_t kConfigPdiOffered = 0x01;
constexpr uint8_t kConfigForceEcat = 0x02;

// Registers the configuration area feeds at power-on and reload (EtherCAT standard).
constexpr uint16_t kRegPdiConfig = 0x0150;
constexpr uint16_t kRegPdiConfig2 = 0x0152;
constexpr uint16_t kRegSyncPulseLength = 0x0982;

}  // namespace

void SiiEeprom::load(const std::vector<uint16_t>& words, size_t sizeBytes) {
  // The size is the larger of the requested size and the data, so data beyond sizeBytes is kept.
  // With 10 words and sizeBytes 256 the EEPROM has 128 words, the last 118 erased; an odd
  // sizeBytes rounds down.
  words_.assign(std::max(sizeBytes / 2, words.size()), 0xFFFF);
  std::copy(words.begin(), words.end(), words_.begin());
}

// Clears ownership, errors, the running command and any pending NACK, but keeps the words, faults_
// and counts_.
void SiiEeprom::powerOn(Esc& esc) {
  offered_ = false;
  pdiHas_ = false;
  errors_ = 0;
  running_ = 0;
  pollsLeft_ = 0;
  nack_ = false;
  loadConfigArea(esc);
  render(esc);
}

void SiiEeprom::loadConfigArea(Esc& esc) {
  checksumError_ = false;
  // With fewer than 8 words (an empty EEPROM) there is no configuration area: checksumError_ stays
  // false and the registers keep their values.
  if (words_.size() < 8) return;
  // On a mismatch none of the five registers is written, not even the alias.
  if (siiChecksum(words_.data()) != (words_[sii::kWordChecksum] & 0xFF)) {
    checksumError_ = true;
    return;
  }
  esc.write16(reg::kPdiControl, words_[0]);
  esc.write16(kRegPdiConfig, words_[1]);
  esc.write16(kRegSyncPulseLength, words_[2]);
  esc.write16(kRegPdiConfig2, words_[3]);
  esc.write16(reg::kStationAlias, words_[sii::kWordAlias]);
}

bool SiiEeprom::writable(uint16_t address) const {
  // The config byte always stays writable, so the master can force access back even while the PDI
  // holds the EEPROM; 0x0501 never is.
  if (address == reg::kEepromConfig) return true;
  if (address == reg::kEepromPdiAccess) return false;
  return ecatOwns() && !busy();
}

void SiiEeprom::onConfigWrite(Esc& esc) {
  // Only bits 0 and 1 are kept; any other bits the wire wrote read back as 0.
  const uint8_t config = esc.peek(reg::kEepromConfig) & (kConfigPdiOffered | kConfigForceEcat);
  esc.poke(reg::kEepromConfig, config);
  offered_ = (config & kConfigPdiOffered) != 0;
  // Force beats offer: writing 0x03 sets offered_ but clears pdiHas_, so the master owns the
  // interface.
  if (config & kConfigForceEcat) {
    pdiHas_ = false;
  } else if (offered_) {
    pdiHas_ = true;  // the device's application takes what it is offered
  }
  render(esc);
}

void SiiEeprom::onControlWrite(Esc& esc) {
  if (!ecatOwns() || busy()) return;  // the write did not reach the register
  const uint16_t written = esc.read16(reg::kEepromControl);
  const uint16_t command = written & eeprom::kCommandMask;
  // Each accepted write clears the previous command's errors, so writing command 0 just clears
  // them.
  errors_ = 0;
  switch (command) {
    case kCommandNone:
      break;
    case kCommandRead:
      ++counts_.reads;
      start(esc, command);
      break;
    case kCommandWrite:
      ++counts_.writes;
      // A write without the write-enable bit still counts as a write but starts nothing and only
      // sets the write-enable error.
      if (written & eeprom::kWriteEnable) {
        start(esc, command);
      } else {
        errors_ = eeprom::kWriteEnableError;
      }
      break;
    case kCommandReload:
      ++counts_.reloads;
      start(esc, command);
      break;
    default:
      errors_ = eeprom::kAckError;  // invalid command
      break;
  }
  render(esc);
}

void SiiEeprom::start(Esc& esc, uint16_t command) {
  running_ = command;
  pollsLeft_ = busyPolls_;
  const uint64_t busyNs = command == kCommandWrite ? writeNs_ : readNs_;
  busyUntilNs_ = esc.now() + busyNs;
  // The NACK is decided when the command starts; nackNext is used up by every started command,
  // reloads included.
  nack_ = faults_.nackForever || faults_.nackNext > 0;
  if (faults_.nackNext > 0) --faults_.nackNext;
  // With no polls, no wall time and no stuck fault the command finishes inside this write, so the
  // status rendered afterwards never shows busy.
  if (pollsLeft_ == 0 && busyNs == 0 && !faults_.stuckBusy) complete(esc);
}

void SiiEeprom::onControlRead(Esc& esc) {
  if (!busy()) return;
  // The first busyPolls_ reads stay busy without looking at time: with the default of 2, reads 1
  // and 2 are busy and read 3 may finish.
  if (pollsLeft_ > 0) {
    --pollsLeft_;
    return;
  }
  if (faults_.stuckBusy || esc.now() < busyUntilNs_) return;
  complete(esc);
  render(esc);
}

void SiiEeprom::complete(Esc& esc) {
  const uint32_t address = esc.read32(reg::kEepromAddress);
  const uint16_t command = running_;
  running_ = 0;
  // An address past the last word, or a NACK fault, ends the command with only the acknowledge
  // error, with no data moved and no reload done.
  if (nack_ || address >= words_.size()) {
    errors_ |= eeprom::kAckError;  // no EEPROM acknowledged the address
    return;
  }
  switch (command) {
    case kCommandRead:
      readData(esc, address);
      break;
    case kCommandWrite:
      writeData(esc, address);
      break;
    default:
      // A reload is the only other command that runs; it reads the configuration area again and
      // may set checksumError_.
      loadConfigArea(esc);
      break;
  }
}

// Like a serial EEPROM, a read running past the last word continues at word 0.
void SiiEeprom::readData(Esc& esc, uint32_t address) {
  const int count = readSize8_ ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    // With 64 words, an 8-byte read at address 63 returns words 63, 0, 1 and 2.
    const uint16_t word = words_[(address + i) % words_.size()];
    esc.write16(static_cast<uint16_t>(reg::kEepromData + 2 * i), word);
  }
}

void SiiEeprom::writeData(Esc& esc, uint32_t address) {
  // Stuck or write-protected words drop the write without setting any error bit.
  const bool stuck = faults_.writeProtected || faults_.stuckWord == int64_t{address};
  const uint16_t value = esc.read16(reg::kEepromData);
  // Writing the value already stored does not call the listener.
  if (stuck || words_[address] == value) return;
  words_[address] = value;
  if (written_) written_(words_);
}

void SiiEeprom::render(Esc& esc) const {
  uint16_t status = errors_ | running_;
  if (readSize8_) status |= eeprom::kReadSize8;
  if (words_.size() * 2 > kTwoAddressBytesAbove) status |= kTwoAddressBytes;
  if (checksumError_) status |= eeprom::kChecksumError | eeprom::kLoadError;
  // Bit 0 reads as 1 while the PDI holds the EEPROM, whatever the wire wrote.
  if (pdiHas_) status |= eeprom::kWriteEnable;
  if (busy()) status |= eeprom::kBusy;
  esc.write16(reg::kEepromControl, status);
  esc.poke(reg::kEepromPdiAccess, pdiHas_ ? 1 : 0);
}

}  // namespace orvx::sim
