/*
 * Sets up distributed clocks and programs SYNC0. configDc latches the receive times of all slaves
 * with one broadcast write, then walks the slaves in ascending number. Each DC slave is linked
 * into a list headed by slave 0 and its group, and gets its system-time offset from one master
 * time. It also gets its entry port, and a propagation delay taken from its nearest DC ancestor.
 * Non-DC slaves only zero their port times and may use up a port of a junction. dcSync0 schedules
 * SYNC0 of one slave on that slave's own system time.
 */
#include "master/dc.h"

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr uint64_t kSync0Lead = 100000000;  // ns: room for the slaves to take the start time
constexpr uint8_t kSync0On = 0x03;          // cyclic operation and SYNC0
// Order in which a frame visits the ports of a controller; the entry port is searched in it.
constexpr int kPortOrder[4] = {0, 3, 1, 2};

bool isActive(const SlaveRecord& slave, int port) {
  return (slave.activePorts >> port) & 1;
}

// Differences of 32-bit latch values taken modulo 2^32, so a wrap between two latches is harmless.
int32_t timeDifference(int32_t later, int32_t earlier) {
  // Example: later 0x80000010 and earlier 0x7FFFFFF0 give 32, where a signed 32-bit subtraction
  // would overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

int32_t readPortTime(MasterContext& context, uint16_t station, int port) {
  uint8_t bytes[4] = {};
  fprd(*context.port, station, static_cast<uint16_t>(ecat::reg::kDcPortTime0 + 4 * port), 4, bytes,
       timeoutReturn);
  return static_cast<int32_t>(readLe32(bytes));
}

void latchAndOffset(MasterContext& context, SlaveRecord& record, uint64_t masterTime) {
  const uint16_t station = record.configuredAddress;
  record.portTime[0] = readPortTime(context, station, 0);
  uint8_t bytes[8] = {};
  fprd(*context.port, station, ecat::reg::kDcReceiveTimeEpu, 8, bytes, timeoutReturn);
  // Offset is master time minus the slave's latched local time, modulo 2^64, so local time plus
  // offset reads master time: master 1000 and local 300 give 700.
  writeLe64(bytes, masterTime - readLe64(bytes));
  fpwr(*context.port, station, ecat::reg::kDcSystemTimeOffset, 8, bytes, timeoutReturn);
  for (int port = 1; port < 4; ++port) record.portTime[port] = readPortTime(context, station, port);
}

int entryPortOf(const SlaveRecord& record) {
  int entry = -1;
  for (int port : kPortOrder) {
    if (!isActive(record, port)) continue;
    // Among the active ports, tried in kPortOrder, the earliest latch marks the entry, and a tie
    // keeps the port tried first. Example: port 0 at 100 and port 3 at 80 differ by -20, so port 3
    // wins.
    if (entry < 0 || timeDifference(record.portTime[port], record.portTime[entry]) < 0)
      entry = port;
  }
  return entry < 0 ? 0 : entry;
}

void chain(MasterContext& context, uint16_t slave, uint16_t& previousDc) {
  SlaveRecord& record = context.slaves[slave];
  // The first DC slave becomes the list head on slave 0 and on its group; a group number out of
  // range falls back to group 0.
  if (previousDc == 0) {
    context.slaves[0].hasDc = true;
    context.slaves[0].dcNext = slave;
    GroupRecord& group = context.groups[record.group < kMaxGroups ? record.group : 0];
    group.hasDc = true;
    group.dcNext = slave;
    record.dcPrevious = 0;
  } else {
    context.slaves[previousDc].dcNext = slave;
    record.dcPrevious = previousDc;
  }
  previousDc = slave;
}

// Delay from the DC parent to this slave: half the parent's round trip through the branch
// towards us, less what loops back behind us, plus what a branch of non-DC slaves between us
// and the parent adds.
void computeDelay(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  uint16_t parent = record.parent;
  uint16_t child = slave;
  // Climbs past ancestors without DC; child ends as the slave directly below the DC parent, so
  // child - parent above 1 means other slaves are numbered between them.
  while (parent != 0 && !context.slaves[parent].hasDc) {
    child = parent;
    parent = context.slaves[parent].parent;
  }
  if (parent == 0) return;
  SlaveRecord& p = context.slaves[parent];
  record.parentPort = static_cast<uint8_t>(takeParentPort(p));
  if (p.topology == 1) record.parentPort = p.entryPort;
  const int parentPrevious = previousPort(p, record.parentPort);
  const int32_t dt3 = timeDifference(portTime(p, record.parentPort), portTime(p, parentPrevious));
  int32_t dt1 = 0;
  if (record.topology > 1) {
    dt1 = timeDifference(portTime(record, previousPort(record, record.entryPort)),
                         portTime(record, record.entryPort));
  }
  // A loop behind this slave longer than the parent's round trip is negated, so it adds to the
  // delay instead of reducing it.
  if (dt1 > dt3) dt1 = -dt1;
  int32_t dt2 = 0;
  if (child - parent > 1) {
    const int32_t gap = timeDifference(portTime(p, parentPrevious), portTime(p, p.entryPort));
    dt2 = gap < 0 ? -gap : gap;
  }
  // Example: dt3 400, dt1 100, dt2 0 and a parent delay of 50 give 150 + 50 = 200; the halving
  // truncates toward zero.
  record.propagationDelay = (dt3 - dt1) / 2 + dt2 + p.propagationDelay;
  uint8_t bytes[4];
  writeLe32(bytes, static_cast<uint32_t>(record.propagationDelay));
  fpwr(*context.port, record.configuredAddress, ecat::reg::kDcSystemTimeDelay, 4, bytes,
       timeoutReturn);
}

}  // namespace

int32_t portTime(const SlaveRecord& slave, int port) {
  return port >= 0 && port < 4 ? slave.portTime[port] : 0;
}

int previousPort(const SlaveRecord& slave, int port) {
  // Row n lists, in the order tried, the ports that may precede port n, and the first active one
  // wins. Example: port 1 with port 3 inactive and port 0 active gives 0. A port out of range or
  // with no active candidate returns itself.
  static constexpr int kCandidates[4][3] = {{2, 1, 3}, {3, 0, 2}, {1, 3, 0}, {0, 2, 1}};
  if (port < 0 || port > 3) return port;
  for (int candidate : kCandidates[port]) {
    if (isActive(slave, candidate)) return candidate;
  }
  return port;
}

int takeParentPort(SlaveRecord& parent) {
  for (int port : {3, 1, 2, 0}) {
    if ((parent.consumedPorts >> port) & 1) {
      parent.consumedPorts = static_cast<uint8_t>(parent.consumedPorts & ~(1 << port));
      return port;
    }
  }
  return 0;
}

bool configDc(MasterContext& context) {
  context.slaves[0].hasDc = false;
  context.groups[0].hasDc = false;
  const uint8_t zeros[4] = {};
  // A broadcast write to the port-0 receive-time register makes every slave latch this frame's
  // arrival at its ports; each slave's values are read in the walk below.
  bwr(*context.port, 0, ecat::reg::kDcPortTime0, sizeof zeros, zeros, timeoutReturn);
  const WallTime now = currentTime();
  const uint64_t masterTime =
      (uint64_t{now.seconds} - kSecondsTo2000) * 1000000000u + uint64_t{now.microseconds} * 1000u;
  uint16_t previousDc = 0;
  uint16_t heldParent = 0;
  for (int i = 1; i <= slaveLimit(context); ++i) {
    const auto slave = static_cast<uint16_t>(i);
    SlaveRecord& record = context.slaves[slave];
    record.consumedPorts = record.activePorts;
    if (record.hasDc) {
      chain(context, slave, previousDc);
      heldParent = 0;
      latchAndOffset(context, record, masterTime);
      record.entryPort = static_cast<uint8_t>(entryPortOf(record));
      record.consumedPorts = static_cast<uint8_t>(record.consumedPorts & ~(1 << record.entryPort));
      // The parent's entry port, port times, unused ports and delay are read here, so this loop
      // must already have set them, as holds for a parent numbered below the slave.
      computeDelay(context, slave);
      continue;
    }
    for (int32_t& time : record.portTime) time = 0;
    // A non-DC slave below a junction of three or more ports remembers that junction until a DC
    // slave resets it.
    if (record.parent != 0 && context.slaves[record.parent].topology >= 3)
      heldParent = record.parent;
    // The end of a branch without DC slaves uses up one port of the junction it hangs on.
    if (heldParent != 0 && record.topology == 1) {
      takeParentPort(context.slaves[heldParent]);
      heldParent = 0;
    }
  }
  return context.slaves[0].hasDc;
}

uint64_t firstSync0Time(uint64_t systemTime, uint32_t cycleNs, int32_t shiftNs) {
  const uint64_t earliest = systemTime + kSync0Lead;
  // Example: system time 1,234,567,890 and cycle 1,000,000 give earliest 1,334,567,890 and start
  // 1,335,000,000. A shift of -5000 then gives 1,334,995,000, with the sign-extended shift
  // wrapping modulo 2^64. A cycle of 0 starts at earliest.
  const uint64_t start = cycleNs > 0 ? (earliest / cycleNs + 1) * cycleNs : earliest;
  return start + static_cast<uint64_t>(static_cast<int64_t>(shiftNs));
}

void dcSync0(MasterContext& context, uint16_t slave, bool activate, uint32_t cycleNs,
             int32_t shiftNs) {
  if (!isSlaveNumber(slave)) return;
  SlaveRecord& record = context.slaves[slave];
  NetPort& port = *context.port;
  const uint16_t station = record.configuredAddress;
  const uint8_t off = 0;
  // SYNC activation and the cycle unit are switched off first, so the start time and cycle are
  // written while no pulse runs; activation is written last.
  fpwr(port, station, ecat::reg::kDcSyncActivation, 1, &off, timeoutReturn);
  fpwr(port, station, ecat::reg::kDcCycleUnitControl, 1, &off, timeoutReturn);
  uint8_t bytes[8] = {};
  fprd(port, station, ecat::reg::kDcSystemTime, 8, bytes, timeoutReturn);
  writeLe64(bytes, firstSync0Time(readLe64(bytes), cycleNs, shiftNs));
  fpwr(port, station, ecat::reg::kDcSync0StartTime, 8, bytes, timeoutReturn);
  writeLe32(bytes, cycleNs);
  fpwr(port, station, ecat::reg::kDcSync0CycleTime, 4, bytes, timeoutReturn);
  const uint8_t activation = activate ? kSync0On : 0;
  fpwr(port, station, ecat::reg::kDcSyncActivation, 1, &activation, timeoutReturn);
  record.dcActive = activate ? 1 : 0;
  record.dcShift = shiftNs;
  record.dcCycle = static_cast<int32_t>(cycleNs);
}

}  // namespace orvx
