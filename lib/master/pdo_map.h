// Finding a slave's process-data sizes from its CoE PDO assignment and mapping objects, or from
// the IDN configuration lists of an SoE drive. Failing reads yield 0 bits; absurd counts are
// bounded and reported through the error list.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Sums the PDO mapping of every process-data sync manager named in 0x1C00; sets the sync
// managers' types and lengths. Returns 1 when any bits were found, else 0.
int readPdoMap(MasterContext& context, uint16_t slave, uint32_t& outputBits, uint32_t& inputBits);
// The same with complete-access uploads into the context's mapping scratch.
int readPdoMapComplete(MasterContext& context, uint16_t slave, uint32_t& outputBits,
                       uint32_t& inputBits);

// Total bit length of the PDOs assigned in `assignment` (0x1C10 + n).
uint32_t readPdoAssign(MasterContext& context, uint16_t slave, uint16_t assignment);
uint32_t readPdoAssignComplete(MasterContext& context, uint16_t slave, uint16_t assignment);

// Sizes an SoE drive from IDN 24 (outputs) and IDN 16 (inputs) of drives 0..7. Returns 1 when
// any bits were found.
int readIdnMap(MasterContext& context, uint16_t slave, uint32_t& outputBits, uint32_t& inputBits);

}  // namespace orvx
