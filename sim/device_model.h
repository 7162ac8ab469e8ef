// Device descriptions of the virtual segment: what a slave is (identity, mailbox, SII content,
// process data, timing), independent of where it sits in a segment. A segment file names a model
// (`slave coe ...`) and overrides parts of it with keys; the ESC, its EEPROM image, its AL checks
// and the mailbox servers are all built from the resulting description.
//
// Adding a model is one builder function and one line in the registry table of device_model.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/al_state.h"

namespace orvx::sim {

// Sync-manager roles as the SII sync-manager category names them.
enum class SmType : uint8_t {
  kUnused = 0,
  kMailboxOut = 1,  // master to slave (SM0)
  kMailboxIn = 2,   // slave to master (SM1)
  kOutputs = 3,
  kInputs = 4,
};

struct SyncManagerSpec {
  uint16_t start = 0;
  uint16_t length = 0;
  uint8_t control = 0;
  uint8_t status = 0;
  uint8_t enable = 0;  // bit 0: enabled by default
  SmType type = SmType::kUnused;
};

struct PdoEntry {
  uint16_t index = 0;
  uint8_t subIndex = 0;
  uint8_t dataType = 0;  // CoE data type (1 BOOL, 5 UINT8, 6 UINT16, 7 UINT32, ...)
  uint8_t bitLength = 0;
  std::string name;
  uint16_t flags = 0;
};

struct Pdo {
  uint16_t index = 0;
  uint8_t sm = 0;  // sync manager the PDO is assigned to by default
  uint8_t syncUnit = 0;
  uint16_t flags = 0;
  std::string name;
  std::vector<PdoEntry> entries;

  uint32_t bits() const;
};

struct MailboxSpec {
  uint16_t outStart = 0;  // SM0, master to slave
  uint16_t outSize = 0;
  uint16_t inStart = 0;  // SM1, slave to master
  uint16_t inSize = 0;
  uint16_t bootOutStart = 0;  // the bootstrap mailbox used in BOOT; size 0: none
  uint16_t bootOutSize = 0;
  uint16_t bootInStart = 0;
  uint16_t bootInSize = 0;
  uint16_t protocols = 0;  // SII word 0x001C (CoE 0x04, FoE 0x08, SoE 0x10, EoE 0x02)

  bool present() const { return outSize > 0 && inSize > 0; }
};

// Deliberately broken SII content for the master's robustness tests.
enum class SiiGarbage : uint8_t {
  kNone,
  kLongString,  // the device name string is longer than 40 characters
  kNoEnd,       // no end marker; the rest of the EEPROM reads 0x0000
  kOverrun,     // a last category whose length and PDO entry count run past the EEPROM's end
  kAll,         // long string and overrun
};

struct DeviceModel {
  std::string model;  // registry name
  uint32_t vendorId = 0;
  uint32_t productCode = 0;
  uint32_t revision = 0;
  uint32_t serial = 0;
  uint16_t alias = 0;  // SII word 4

  // SII strings (empty: none).
  std::string deviceName;
  std::string groupName;
  std::string orderNumber;
  std::string imageName;

  MailboxSpec mailbox;
  bool boot = false;  // supports the BOOT state (firmware update)
  // Size of each bootstrap mailbox (SM0/SM1 in BOOT) at the start of the standard mailbox's
  // area; 0: the bootstrap mailbox is the standard one.
  uint16_t bootMailboxSize = 0;
  uint8_t coeDetails = 0;
  uint8_t foeDetails = 0;
  uint8_t eoeDetails = 0;
  uint8_t soeChannels = 0;
  bool noLrw = false;  // general category flag: the device cannot take LRW
  // Sub-index 0 in complete-access uploads: 16 bits (standard), or 8 before byte-wide entries
  // (a known slave-stack quirk).
  uint8_t completeSubIndex0Bits = 16;
  int16_t ebusCurrentMa = 0;

  std::vector<uint8_t> fmmus;                 // FMMU category: 1 outputs, 2 inputs, 3 SM status
  std::vector<SyncManagerSpec> syncManagers;  // filled by layoutSyncManagers()
  std::vector<Pdo> rxPdos;                    // outputs (master to slave)
  std::vector<Pdo> txPdos;                    // inputs
  // Process data that no PDO category lists: an SoE drive's telegrams (control word and the
  // IDNs of list 24 to SM2, status word and list 16 from SM3).
  uint32_t driveOutputBits = 0;
  uint32_t driveInputBits = 0;

  // The ESC behind it.
  bool dc = false;
  uint8_t ports = 2;
  uint8_t ramKiB = 8;

  // The EEPROM.
  uint32_t eepromBytes = 2048;
  bool eeprom8 = false;  // 8 data bytes per read instead of 4
  uint32_t eepromBusyPolls = 2;
  // Wall time a command keeps the interface busy, on top of the polls: reads and reloads, and
  // writes (with the EEPROM's own write cycle). Unset: what an I2C EEPROM takes
  // (eepromTimeOf), or none in a segment with fast EEPROMs.
  std::optional<uint32_t> eepromReadUs;
  std::optional<uint32_t> eepromWriteUs;
  std::vector<uint16_t> eepromImage;  // from an image file: replaces the built SII
  std::string eepromFile;             // that file's path
  bool eepromSave = false;            // writes go back into the file

  // Shaping of the SII image.
  bool noStrings = false;
  int smEntries = -1;  // entries in the SM category; -1: as many as syncManagers
  SiiGarbage garbage = SiiGarbage::kNone;

  // Time a requested AL state takes to show: AL status reads and/or microseconds.
  uint32_t alDelayReads = 0;
  uint32_t alDelayUs = 0;

  // Bytes that sync manager `sm` carries with the default PDO assignment (and an SoE drive's
  // telegrams on SM2 and SM3).
  uint16_t processDataBytes(int sm) const;
  // Input (TxPDO) and output (RxPDO) bits of the default assignment, with the drive telegrams.
  uint32_t inputBits() const;
  uint32_t outputBits() const;
};

// The registered model of that name, or nullptr. Pointers stay valid for the program's life.
const DeviceModel* findDeviceModel(std::string_view name);
// Names of all registered models, in registry order.
std::vector<std::string_view> deviceModelNames();

// A device without mailbox or process data: the default for slaves named after no model. Its
// SII device name is `label`.
DeviceModel genericDevice(std::string_view label);

// Recomputes the sync-manager list from the mailbox and the PDOs: SM0/SM1 mailboxes (or unused
// entries), SM2 outputs and SM3 inputs behind them in process RAM. Call after changing either.
void layoutSyncManagers(DeviceModel& model);

// Gives the device standard mailboxes of `size` bytes each at 0x1000 (0 removes the mailbox),
// with a bootstrap mailbox when it supports BOOT (layoutBootMailbox), and lays out again.
void setMailboxSize(DeviceModel& model, uint16_t size);
// The bootstrap mailbox of a device with BOOT and a mailbox: `bootMailboxSize` bytes each way
// from the standard mailbox's start, or the standard mailbox itself; none otherwise.
void layoutBootMailbox(DeviceModel& model);

// What the device's AL state machine checks: its mailbox (and bootstrap mailbox) for PRE-OP
// and BOOT, the process-data sync managers' lengths for SAFE-OP, its state change delays.
AlRequirements alRequirementsOf(const DeviceModel& model);

// Checks that the layout fits the ESC: mailboxes and process data inside process RAM. False
// with `error` describing the first problem.
bool checkDeviceModel(const DeviceModel& model, std::string& error);

// The process RAM (KiB, at most 60) that the device's sync managers need.
uint8_t processRamNeeded(const DeviceModel& model);

}  // namespace orvx::sim
