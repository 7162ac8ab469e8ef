// Application-layer (AL) state control: reading all states cheaply, requesting states, waiting
// for one, and bringing back a slave that lost its configuration or dropped off the segment.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Reads the AL status of every slave (one broadcast when all agree, else configured reads in
// frames of at most 64). Fills `state` and `alStatusCode` of each slave and of record 0 (lowest
// state, OR of the codes). Returns the lowest state.
int readState(MasterContext& context);

// Requests `state` from the slave (its AL control register); slave 0 broadcasts the request to
// every slave. The record's `state` shows the request until the next state read. Returns the
// working counter.
int writeState(MasterContext& context, uint16_t slave, uint16_t state);

// Polls the slave's AL status (all slaves ORed for slave 0) until its state is `requested` or
// `timeout` µs passed. Stores the last status in `state`; returns its low 4 bits, 0 for a slave
// number above the slave count.
int stateCheck(MasterContext& context, uint16_t slave, uint16_t requested, uint32_t timeout);

// Runs the slave's PRE-OP to SAFE-OP hooks, the plain one first, as the mapping and a
// reconfiguration do on the way to SAFE-OP.
void runPreOpToSafeOpHooks(MasterContext& context, uint16_t slave);

// Takes a slave through INIT, PRE-OP and SAFE-OP again, rewriting its sync managers and FMMUs
// and running its PRE-OP to SAFE-OP hooks. Returns the state reached, 0 when the slave did not
// answer the first write.
int reconfigSlave(MasterContext& context, uint16_t slave, uint32_t timeout);

// Gives a slave that lost its station address (power cycle) its address back, after checking
// by alias and EEPROM identity that it is the same device. Returns 1 when it answers with its
// address already, the working counter of the address write when it was given back, else 0.
int recoverSlave(MasterContext& context, uint16_t slave, uint32_t timeout);

}  // namespace orvx
