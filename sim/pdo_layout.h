// Process data of a chosen size: the PDOs a device gets when a segment file gives it `in=BITS`
// or `out=BITS`, and the size an SoE drive's telegrams take.
//
// A size becomes entries of 64, 32, 16 and 8 bits (UNSIGNED64 .. UNSIGNED8), largest first,
// and single BOOL bits for what remains, so that `in=2` is two bits and `out=16` one word. The
// entries map objects 0x7000 + 0x10k (outputs) or 0x6000 + 0x10k (inputs), sub-indexes 1 to 16
// each, and are grouped into PDOs 0x1600 + n or 0x1A00 + n of at most 240 entries, assigned
// to SM2 (outputs) or SM3 (inputs). The SII PDO categories and the CoE mapping objects are both
// built from these PDOs, so they always agree.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"
#include "sim/soe.h"

namespace orvx::sim {

inline constexpr uint32_t kMaxProcessDataBits = 65535;

// PDOs that carry `bits` bits of outputs (RxPDOs) or inputs (TxPDOs); none for 0.
std::vector<Pdo> sizedPdos(bool outputs, uint32_t bits);

// Replaces the device's RxPDOs or TxPDOs with sizedPdos() and lays its sync managers out again.
void setProcessDataBits(DeviceModel& model, bool outputs, uint32_t bits);

// Bits of an SoE telegram of `drive`: the 16-bit control word (MDT, list IDN 24) or status word
// (AT, list IDN 16) and every IDN that `listIdn` names, by the data length in its attribute.
// IDNs the list names but the drive lacks count nothing.
uint32_t soeTelegramBits(const IdnTable& drive, uint16_t listIdn);

}  // namespace orvx::sim
