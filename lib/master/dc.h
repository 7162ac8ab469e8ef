// Distributed clocks: a common system time for all DC-capable slaves (receive-time latches,
// topology walk, propagation delays, system-time offsets) and the SYNC0 signal of one slave.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Seconds from 1970-01-01 to 2000-01-01, the origin of EtherCAT system time.
inline constexpr uint64_t kSecondsTo2000 = 946684800;

// Latches all port receive times, computes every DC slave's propagation delay and writes its
// offset so that its clock reads the master's time since 2000. True when any slave has DC.
bool configDc(MasterContext& context);

// Programs SYNC0 of one slave: the first pulse at the next whole multiple of `cycleNs` at least
// 100 ms after the slave's current time, plus `shiftNs`; with `activate` false SYNC0 is off.
void dcSync0(MasterContext& context, uint16_t slave, bool activate, uint32_t cycleNs,
             int32_t shiftNs);

// The first SYNC0 time for a slave whose system time reads `systemTime`.
uint64_t firstSync0Time(uint64_t systemTime, uint32_t cycleNs, int32_t shiftNs);

// Port helpers of the topology walk.
int32_t portTime(const SlaveRecord& slave, int port);
// The active port that precedes `port` in the frame's order through the controller.
int previousPort(const SlaveRecord& slave, int port);
// Takes the first of ports 3, 1, 2, 0 still unused on the parent; 0 when none is left.
int takeParentPort(SlaveRecord& parent);

}  // namespace orvx
