// The ESC's EEPROM interface (registers 0x0500-0x050F, EtherCAT standard) and the EEPROM of
// 16-bit words behind it:
//   0x0500  bit 0: access offered to the PDI (the device's application takes it at once),
//           bit 1: force access by the master (the PDI lets go)
//   0x0501  bit 0: the PDI has access (read-only from the wire)
//   0x0502  control/status: bit 0 write enable, bit 6 8-byte reads, bit 7 two address bytes,
//           bits 8-10 command (0 no-op, 1 read, 2 write, 4 reload), bit 11 checksum error,
//           bit 12 configuration not loaded (after a checksum error), bit 13 missing
//           acknowledge or invalid command, bit 14 write-enable error, bit 15 busy; bit 0 reads
//           1 while the PDI has the EEPROM
//   0x0504  word address; 0x0508 data (4 or 8 bytes after a read, 2 bytes taken by a write)
// A command keeps the interface busy for a configurable number of status reads and, like a real
// I2C EEPROM, for a configurable wall time (the ESC's time, Esc::now); while it is busy, or while
// the PDI owns the interface, the wire cannot change 0x0502-0x050F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvx::sim {

class Esc;

struct EepromFaults {
  uint32_t nackNext = 0;     // commands still to end with an acknowledge error
  bool nackForever = false;  // every command ends with an acknowledge error
  bool stuckBusy = false;    // commands never finish
  // Writes that end without an error yet leave the word as it was (a worn cell, a write-protect
  // pin): one word (-1: none), or every word.
  int64_t stuckWord = -1;
  bool writeProtected = false;
};

// Commands the wire started (whether they succeeded or not).
struct EepromCounts {
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t reloads = 0;
  uint64_t total() const { return reads + writes + reloads; }
};

class SiiEeprom {
 public:
  // New contents: `words` from word 0, the rest of `sizeBytes` erased (0xFFFF). An empty
  // EEPROM leaves the configuration registers to the ESC's defaults.
  void load(const std::vector<uint16_t>& words, size_t sizeBytes);
  void setReadSize8(bool eightBytes) { readSize8_ = eightBytes; }
  void setBusyPolls(uint32_t polls) { busyPolls_ = polls; }
  // Nanoseconds a read or reload, and a write, keeps the interface busy (0: no wall time).
  void setBusyTime(uint64_t readNs, uint64_t writeNs) {
    readNs_ = readNs;
    writeNs_ = writeNs;
  }
  // Told the whole contents after every write that changed a word (to keep them elsewhere too).
  using WriteListener = std::function<void(const std::vector<uint16_t>& words)>;
  void setWriteListener(WriteListener listener) { written_ = std::move(listener); }

  const std::vector<uint16_t>& words() const { return words_; }
  bool empty() const { return words_.empty(); }
  // False when the configuration area's checksum is wrong (the ESC then ignores it).
  bool configLoaded() const { return !checksumError_; }

  EepromFaults& faults() { return faults_; }
  const EepromCounts& counts() const { return counts_; }

  // ESC side. powerOn() idles the interface and loads the configuration area (alias, PDI
  // configuration) into the registers.
  void powerOn(Esc& esc);
  // Whether the wire may write this byte of 0x0500-0x050F now.
  bool writable(uint16_t address) const;
  void onConfigWrite(Esc& esc);
  void onControlWrite(Esc& esc);
  void onControlRead(Esc& esc);

 private:
  bool ecatOwns() const { return !(offered_ && pdiHas_); }
  bool busy() const { return running_ != 0; }
  void start(Esc& esc, uint16_t command);
  void complete(Esc& esc);
  void readData(Esc& esc, uint32_t address);
  void writeData(Esc& esc, uint32_t address);
  void loadConfigArea(Esc& esc);
  void render(Esc& esc) const;

  std::vector<uint16_t> words_;
  bool readSize8_ = false;
  uint32_t busyPolls_ = 2;
  EepromFaults faults_;
  EepromCounts counts_;
  WriteListener written_;
  bool offered_ = false;
  bool pdiHas_ = false;
  bool checksumError_ = false;
  uint16_t errors_ = 0;
  uint16_t running_ = 0;  // command bits of the command in progress
  uint32_t pollsLeft_ = 0;
  uint64_t readNs_ = 0;
  uint64_t writeNs_ = 0;
  uint64_t busyUntilNs_ = 0;
  bool nack_ = false;
};

}  // namespace orvx::sim
