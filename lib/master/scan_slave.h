// The per-slave steps of the bus scan.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Gives the slave at auto-increment position 1 - slave its station address, reads its PDI type,
// alias and EEPROM mode, and starts the EEPROM read of its vendor ID.
void addressSlave(MasterContext& context, uint16_t slave);

// Finishes one slave after its identity is known: mailbox layout, topology and parent, names and
// sync managers from the EEPROM (or a twin, or the known-slave table), mailbox sync managers
// written, EEPROM handed to the PDI and PRE-OP requested.
void configureSlave(MasterContext& context, uint16_t slave, bool useTable);

// Ports whose DL status bits say "link, communication, loop open" (binary 10 per port).
uint8_t activePortsFromDlStatus(uint16_t dlStatus);

// The slave's topological parent by the balance walk over the earlier slaves' port counts.
uint16_t findParent(const MasterContext& context, uint16_t slave);

// The port of the slave's parent that leads to it. A frame leaves a slave's ports in the order
// 3, 1, 2 after entering on port 0 (the same cycle from another entry port), so a parent's
// children, in scan order, sit on its open ports in that order. 0 for a slave on the master.
uint8_t parentPortOf(const MasterContext& context, uint16_t slave);

}  // namespace orvx
