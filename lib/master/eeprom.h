// SII EEPROM access through the EEPROM registers of the slave controller (0x0500-0x050F):
// ownership between master and PDI, word reads and writes, and the split read of the scan.
// A read that fails yields 0 and a write that fails yields 0; every repeat is bounded.
#pragma once

#include <cstdint>
#include <optional>

#include "master/master_context.h"

namespace orvx {

// Every operation by slave number holds the slave's lock (SlaveGuard); callers that address a
// slave by position or station hold it themselves.

// Takes the EEPROM back from the PDI when the slave's `eepromPdi` flag says it has it.
// Returns the last working counter, or 1 when nothing had to be done.
int eepromToMaster(MasterContext& context, uint16_t slave);
// Takes the EEPROM of the slave at `station` for the master, whoever has it. Returns the last
// working counter.
int eepromToMasterAt(MasterContext& context, uint16_t station);
// Hands the EEPROM to the PDI unless it already has it. Returns the working counter or 1.
int eepromToPdi(MasterContext& context, uint16_t slave);

// Reads the word pair at `wordAddress` (8 bytes when the controller delivers 8, else 4 in the
// low half). Returns 0 when the read failed.
uint64_t eepromReadAuto(MasterContext& context, uint16_t position, uint16_t wordAddress,
                        uint32_t timeout);
uint64_t eepromReadConfigured(MasterContext& context, uint16_t station, uint16_t wordAddress,
                              uint32_t timeout);
// As eepromReadAuto, telling a failed read from a read of zeros.
std::optional<uint64_t> eepromTryReadAuto(MasterContext& context, uint16_t position,
                                          uint16_t wordAddress, uint32_t timeout);
// As eepromReadConfigured, telling a failed read from a read of zeros.
std::optional<uint64_t> eepromTryReadConfigured(MasterContext& context, uint16_t station,
                                                uint16_t wordAddress, uint32_t timeout);
// Takes the EEPROM for the master and reads through the slave's configured address.
uint64_t eepromRead(MasterContext& context, uint16_t slave, uint16_t wordAddress, uint32_t timeout);

// Writes one word by auto-increment position; the SII cache forgets the slave's bytes. Returns 1
// on success, 0 otherwise.
int eepromWriteAuto(MasterContext& context, uint16_t position, uint16_t wordAddress, uint16_t data,
                    uint32_t timeout);

// The split read of the scan: the request is started on every slave before any is collected,
// so that all EEPROMs work in parallel. Collect returns 32 bits, 0 when the wait failed.
void eepromRequestRead(MasterContext& context, uint16_t slave, uint16_t wordAddress);
uint32_t eepromCollectRead(MasterContext& context, uint16_t slave, uint32_t timeout);

}  // namespace orvx
