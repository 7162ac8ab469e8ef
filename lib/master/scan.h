// The bus scan: count the slaves, give each a station address, read its identity and mailbox
// layout from its EEPROM, work out the topology, set up the mailbox sync managers, name it, and
// request PRE-OP. Runs on the caller's thread while no cycle runs.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Result of a scan that found more slaves than the slave table holds.
inline constexpr int kTooManySlaves = -4;

// Empties the context: no slaves, all records zero, EEPROM cache dropped, group n starting at
// logical address n * 65536. Keeps the port, the error list and the hooks.
void initContext(MasterContext& context);

// Counts the slaves with a broadcast read. Returns the count (also stored), 0 when none answered,
// a negative value when no frame came back, kTooManySlaves (nothing stored) for 200 or more.
int detectSlaves(MasterContext& context);

// Broadcasts the register defaults every scan starts from.
void resetSlavesToDefault(MasterContext& context);

// Scans the segment. With `useTable` slaves of the known-slave table are configured from it.
// Returns the number of slaves, 0 when none answered, negative on failure (kTooManySlaves).
int configInit(MasterContext& context, bool useTable);

// Copies the EEPROM-derived settings of an earlier slave with the same identity. Returns 1 when
// such a twin was found, else 0.
int lookupPreviousSii(MasterContext& context, uint16_t slave);

}  // namespace orvx
