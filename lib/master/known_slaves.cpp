/*
 * Matches a slave's vendor ID and product code against a built-in table and, on a hit, fills its
 * record from the row: name, bit sizes, sync managers and FMMUs. knownSlaveRow does the lookup and
 * configFromTable applies the row, leaving the sync manager and FMMU layout to configureOutputs
 * and configureInputs.
 */
#include "master/known_slaves.h"

#include <cstring>

namespace orvx {
namespace {

constexpr uint32_t kVendor = 0x00000002;
constexpr uint32_t kSimpleOutputsFlags = 0x00010044;
constexpr uint16_t kSimpleOutputsAddress = 0x0F00;
constexpr uint16_t kSimpleInputsAddress = 0x1000;

// Rounds bits up to whole bytes: 12 bits give 2, 8 give 1, 0 gives 0.
uint16_t bytesFor(uint16_t bits) {
  return static_cast<uint16_t>((bits + 7) / 8);
}

void configureOutputs(SlaveRecord& record, const KnownSlaveEntry& row) {
  // The row's SM2 address and flags are copied even when the slave has no outputs.
  record.sm[2].startAddress = row.sm2Address;
  record.sm[2].flags = row.sm2Flags;
  if (row.outputBits == 0) return;
  // A row with SM2 address 0 puts the outputs in SM0 at a fixed address and flags instead, with
  // FMMU 0 switched on; 4 output bits give an SM0 length of 1.
  if (row.sm2Address == 0) {
    // A simple output slave: its outputs live in SM0.
    record.sm[0] = {kSimpleOutputsAddress, bytesFor(row.outputBits), kSimpleOutputsFlags};
    record.fmmu[0].active = 1;
    record.fmmu[0].type = 2;
    record.smType[0] = kSmOutputs;
  } else {
    record.sm[2].length = bytesFor(row.outputBits);
    record.smType[2] = kSmOutputs;
  }
}

void configureInputs(SlaveRecord& record, const KnownSlaveEntry& row) {
  record.sm[3].startAddress = row.sm3Address;
  record.sm[3].flags = row.sm3Flags;
  if (row.inputBits == 0) return;
  // Likewise an SM3 address of 0 puts the inputs in SM1 with flags 0 and FMMU 1 switched on;
  // otherwise SM3 gets the length, 48 bits giving 6 bytes.
  if (row.sm3Address == 0) {
    // A simple input slave: its inputs live in SM1.
    record.sm[1] = {kSimpleInputsAddress, bytesFor(row.inputBits), 0};
    record.fmmu[1].active = 1;
    record.fmmu[1].type = 1;
    record.smType[1] = kSmInputs;
  } else {
    record.sm[3].length = bytesFor(row.inputBits);
    record.smType[3] = kSmInputs;
  }
}

}  // namespace

// clang-format off
const KnownSlaveEntry kKnownSlaves[] = {
    {0, 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x044C2C52, "EK1100", 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x03EA3052, "EL1002", 2, 2, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x03EC3052, "EL1004", 2, 4, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x03F43052, "EL1012", 2, 2, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x03F63052, "EL1014", 2, 4, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x03FA3052, "EL1018", 2, 8, 0, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x07D23052, "EL2002", 3, 0, 2, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x07D43052, "EL2004", 3, 0, 4, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x07D83052, "EL2008", 3, 0, 8, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x07F03052, "EL2032", 6, 2, 2, 0, 0, 0, 0, 0, 0},
    {kVendor, 0x0C1E3052, "EL3102", 4, 48, 0, 0x1000, 0x00000024, 0x1100, 0x00010020, 0, 1},
    {kVendor, 0x0C283052, "EL3112", 4, 48, 0, 0x1000, 0x00000024, 0x1100, 0x00010020, 0, 1},
    {kVendor, 0x0C323052, "EL3122", 4, 48, 0, 0x1000, 0x00000024, 0x1100, 0x00010020, 0, 1},
    {kVendor, 0x0C463052, "EL3142", 4, 48, 0, 0x1000, 0x00000024, 0x1100, 0x00010020, 0, 1},
    {kVendor, 0x0C503052, "EL3152", 4, 48, 0, 0x1000, 0x00000024, 0x1100, 0x00010020, 0, 1},
    {kVendor, 0x0C5A3052, "EL3162", 4, 48, 0, 0x1000, 0x00000024, 0x1100, 0x00010020, 0, 1},
    {kVendor, 0x0FC03052, "EL4032", 5, 0, 32, 0x1100, 0x00010024, 0x1180, 0x00000022, 1, 0},
    {kVendor, 0x10063052, "EL4102", 5, 0, 32, 0x1000, 0x00010024, 0x1100, 0x00000022, 1, 0},
    {kVendor, 0x10103052, "EL4112", 5, 0, 32, 0x1000, 0x00010024, 0x1100, 0x00000022, 1, 0},
    {kVendor, 0x101A3052, "EL4122", 5, 0, 32, 0x1000, 0x00010024, 0x1100, 0x00000022, 1, 0},
    {kVendor, 0x10243052, "EL4132", 5, 0, 32, 0x1000, 0x00010024, 0x1100, 0x00000022, 1, 0},
    {kVendor, 0x13ED3052, "EL5101", 7, 40, 24, 0x1000, 0x00010024, 0x1100, 0x00010020, 1, 1},
    {kKnownSlavesEnd, 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

int knownSlaveRow(uint32_t vendorId, uint32_t productCode) {
  // Row 0 is skipped, so 0 can mean not found; the scan is linear and stops at the end marker.
  int row = 1;
  while (kKnownSlaves[row].vendorId != kKnownSlavesEnd &&
         (kKnownSlaves[row].vendorId != vendorId || kKnownSlaves[row].productCode != productCode)) {
    ++row;
  }
  return kKnownSlaves[row].vendorId == kKnownSlavesEnd ? 0 : row;
}

int configFromTable(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  // Cleared first so a slave missing from the table keeps no row from an earlier configuration.
  record.knownSlaveIndex = 0;
  const int row = knownSlaveRow(record.vendorId, record.productCode);
  if (row == 0) return 0;
  const KnownSlaveEntry& entry = kKnownSlaves[row];
  record.knownSlaveIndex = static_cast<uint16_t>(row);
  record.deviceType = entry.deviceType;
  std::memcpy(record.name, entry.name, sizeof record.name);
  record.inputBits = entry.inputBits;
  record.outputBits = entry.outputBits;
  if (entry.outputBits > 0) record.fmmuFunction[0] = 1;
  if (entry.inputBits > 0) record.fmmuFunction[1] = 2;
  // These take the row's FMMU flags, but must come before configureOutputs and configureInputs,
  // which switch FMMU 0 or 1 on for a slave using SM0 or SM1 even where the row says 0.
  record.fmmu[0].active = entry.fmmu0Active;
  record.fmmu[1].active = entry.fmmu1Active;
  configureOutputs(record, entry);
  configureInputs(record, entry);
  return row;
}

}  // namespace orvx
