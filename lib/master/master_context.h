// The master's shared records: one MasterContext per segment with its slave and group records.
// The bus scan fills them, the mapping completes them; the cyclic task and the device library
// read them afterwards without locks (they are written only while no cycle runs), except for
// the fields named below.
//
// Threads: everything that talks to one slave (its mailbox services, its EEPROM, requests of its
// state, its reconfiguration and recovery) holds the slave's lock (SlaveGuard), whoever calls it:
// the caller's thread, the supervision thread, the cycle tick or a program's timer. The lock is
// re-entrant, so a service may run inside another (a hook's SDO transfers inside a
// reconfiguration). A slave's lock is never held while another slave's lock is taken.
// `state` and `alStatusCode`, which the state reads write while callers read them, are read and
// written through slaveState() and the functions beside it; `isLost` through slaveLost().
#pragma once

#include <atomic>
#include <cstdint>

#include "master/error_ring.h"
#include "master/port.h"
#include "platform/critical_section.h"

namespace orvx {

inline constexpr int kMaxSlaves = 200;  // entry 0 is the whole segment, so 199 slaves at most
inline constexpr int kMaxGroups = 2;
inline constexpr int kMaxSm = 8;
inline constexpr int kMaxFmmu = 4;
inline constexpr int kMaxNameLength = 40;
inline constexpr int kMaxMailboxSize = 1486;
inline constexpr int kEepromCacheSize = 4096;
inline constexpr int kMaxFrameSegments = 64;
inline constexpr uint16_t kStationAddressBase = 0x1000;

// Image of the sync-manager registers 0x0800 + 8n.
struct SyncManagerSetting {
  uint16_t startAddress;
  uint16_t length;
  uint32_t flags;  // control byte, status byte, activate byte, PDI control byte
};
static_assert(sizeof(SyncManagerSetting) == 8);

// Image of the FMMU registers 0x0600 + 16n.
struct FmmuSetting {
  uint32_t logicalStart;
  uint16_t length;
  uint8_t logicalStartBit;
  uint8_t logicalEndBit;
  uint16_t physicalStart;
  uint8_t physicalStartBit;
  uint8_t type;  // 1 read, 2 write
  uint8_t active;
  uint8_t reserved[3];
};
static_assert(sizeof(FmmuSetting) == 16);

// Sync-manager roles.
enum SmType : uint8_t {
  kSmUnused = 0,
  kSmMailboxWrite = 1,
  kSmMailboxRead = 2,
  kSmOutputs = 3,
  kSmInputs = 4,
};

struct MasterContext;
using PreOpToSafeOpHook = int (*)(uint16_t slave);
using PreOpToSafeOpHookEx = int (*)(MasterContext& context, uint16_t slave);

struct SlaveRecord {
  uint16_t state;  // AL status word last read; also the state writeState requests
  uint16_t alStatusCode;
  uint16_t configuredAddress;
  uint16_t aliasAddress;
  uint32_t vendorId;
  uint32_t productCode;
  uint32_t revision;
  uint16_t interfaceType;
  uint16_t deviceType;
  uint16_t outputBits;
  uint32_t outputBytes;  // 0 for a slave with fewer than 8 output bits (mapped bit-wise)
  uint8_t* outputs;
  uint8_t outputStartBit;
  uint16_t inputBits;
  uint32_t inputBytes;
  uint8_t* inputs;
  uint8_t inputStartBit;
  SyncManagerSetting sm[kMaxSm];
  uint8_t smType[kMaxSm];
  FmmuSetting fmmu[kMaxFmmu];
  uint8_t fmmuFunction[kMaxFmmu];  // from the SII: 0 none, 1 outputs, 2 inputs, 3 mailbox status
  uint16_t mailboxLength;          // write mailbox; 0 = no mailbox
  uint16_t mailboxWriteOffset;
  uint16_t mailboxReadLength;
  uint16_t mailboxReadOffset;
  uint16_t mailboxProtocols;
  uint8_t mailboxCounter;  // last counter used, 1..7
  bool hasDc;
  uint8_t physicalType;
  uint8_t topology;  // number of ports with an open link
  uint8_t activePorts;
  uint8_t consumedPorts;
  uint16_t parent;
  uint8_t parentPort;
  uint8_t entryPort;
  int32_t portTime[4];
  int32_t propagationDelay;
  uint16_t dcNext;
  uint16_t dcPrevious;
  int32_t dcCycle;
  int32_t dcShift;
  uint8_t dcActive;
  uint16_t knownSlaveIndex;
  uint8_t eeprom8Byte;
  uint8_t eepromPdi;
  uint8_t coeDetails;  // bit 0x20: SDO complete access
  uint8_t foeDetails;
  uint8_t eoeDetails;
  uint8_t soeDetails;
  int16_t ebusCurrent;
  uint8_t blockLrw;  // entry 0: number of slaves that block logical read-write
  uint8_t group;
  uint8_t nextFreeFmmu;
  bool isLost;  // shared with the supervision: use slaveLost / setSlaveLost
  PreOpToSafeOpHook preOpToSafeOpHook;
  PreOpToSafeOpHookEx preOpToSafeOpHookEx;
  char name[kMaxNameLength + 1];
};

struct GroupRecord {
  uint32_t logicalStart;
  uint32_t outputBytes;
  uint8_t* outputs;
  uint32_t inputBytes;
  uint8_t* inputs;
  bool hasDc;
  uint16_t dcNext;
  int16_t ebusCurrent;
  uint8_t blockLrw;
  uint16_t segmentCount;
  uint16_t inputSegment;
  uint16_t inputOffset;
  uint16_t expectedOutputWkc;
  uint16_t expectedInputWkc;
  bool checkState;
  uint32_t segmentSizes[kMaxFrameSegments];
};

// One slave's SII bytes, with a bit per byte telling which are loaded.
struct EepromCache {
  uint8_t bytes[kEepromCacheSize];
  uint32_t valid[kEepromCacheSize / 32];
  uint16_t slave;
};

// Scratch records of the SII category readers.
struct SmScratch {
  uint16_t startPosition;
  uint8_t count;
  uint16_t startAddress[kMaxSm];
  uint16_t length[kMaxSm];
  uint8_t control[kMaxSm];
  uint8_t status[kMaxSm];
  uint8_t activate[kMaxSm];
  uint8_t pdiControl[kMaxSm];
};

struct FmmuScratch {
  uint16_t startPosition;
  uint8_t count;
  uint8_t function[kMaxFmmu];
};

inline constexpr int kMaxSiiPdos = 512;
struct PdoScratch {
  uint16_t startPosition;
  uint16_t length;
  uint16_t pdoCount;
  uint16_t index[kMaxSiiPdos];
  uint8_t syncManager[kMaxSiiPdos];
  uint16_t bitSize[kMaxSiiPdos];
  uint16_t smBitSize[kMaxSm];
};

// Frames of one process-data cycle waiting for their replies.
inline constexpr int kMaxIndexStack = 16;
struct FrameIndexStack {
  uint8_t pushed;
  uint8_t pulled;
  uint8_t slot[kMaxIndexStack];
  uint8_t* data[kMaxIndexStack];
  uint16_t length[kMaxIndexStack];
};

// Scratch areas of the mapping, laid out like the complete-access uploads they receive.
#pragma pack(push, 1)
// Complete access sends sub-index 0 as 16 bits: the count, then a padding byte.
struct SmCommTypes {
  uint8_t count;
  uint8_t reserved;
  uint8_t type[kMaxSm];
};
struct PdoAssignment {
  uint8_t count;
  uint8_t reserved;
  uint16_t index[256];
};
struct PdoDescription {
  uint8_t count;
  uint8_t reserved;
  uint32_t entry[256];
};
#pragma pack(pop)

// What the master keeps of a slave's read mailbox from one mailbox service to the next.
struct MailboxReadState {
  uint8_t lastCounter;  // counter of the last mailbox read from the slave; 0 before the first
  bool replyOwed;       // a request went out whose reply was not read (it may still come)
  bool resync;          // a read got lost for good: the slave may count a mailbox as read that
                        // the master never saw
  bool writeEmpty;      // the write mailbox was seen empty and nothing was written since: only
                        // the master fills it, so the next send need not ask again
};

// Called on every FoE acknowledge with the packet acknowledged and the bytes still to send; the
// context lets a hook find whoever started the transfer (its `user`).
using FoeHook = int (*)(MasterContext& context, uint16_t slave, int packet, int remaining);
using EoeHook = int (*)(MasterContext& context, uint16_t slave, void* mailbox);

struct MasterContext {
  NetPort* port;
  RedundantPort* redundantPort;
  SlaveRecord slaves[kMaxSlaves];
  int slaveCount;
  int maxSlaves = kMaxSlaves;
  GroupRecord groups[kMaxGroups];
  int maxGroups = kMaxGroups;
  EepromCache eepromCache;
  ErrorRing errors;
  FrameIndexStack indexStack;
  uint16_t dcTimeOffset;   // data offset of the DC datagram in the first reply
  uint16_t dcFirstLength;  // length of the first logical datagram of a DC frame
  int64_t* dcTime;         // receives the first DC slave's system time every cycle
  SmCommTypes smCommTypes;
  PdoAssignment pdoAssignment;
  PdoDescription pdoDescription;
  SmScratch smScratch;
  FmmuScratch fmmuScratch;
  FoeHook foeHook;
  EoeHook eoeHook;
  int manualStateChange;
  void* user;  // whatever the master's user attaches, for its hooks to find it by (the library)
  CriticalSection slaveLocks[kMaxSlaves];     // by slave number; see SlaveGuard
  MailboxReadState mailboxReads[kMaxSlaves];  // by slave number, under the slave's lock

  // The clock every wait of this master runs on (the port's).
  Clock& clock() const { return *port->clock; }
};

inline bool slaveLost(SlaveRecord& slave) {
  return std::atomic_ref<bool>(slave.isLost).load(std::memory_order_relaxed);
}
inline void setSlaveLost(SlaveRecord& slave, bool lost) {
  std::atomic_ref<bool>(slave.isLost).store(lost, std::memory_order_relaxed);
}

// The AL status word and code of a slave (record 0: the whole segment) as the last state read
// left them.
static_assert(std::atomic_ref<uint16_t>::required_alignment <= alignof(uint16_t));
inline uint16_t slaveState(const SlaveRecord& slave) {
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(slave.state))
      .load(std::memory_order_relaxed);
}
inline void setSlaveState(SlaveRecord& slave, uint16_t state) {
  std::atomic_ref<uint16_t>(slave.state).store(state, std::memory_order_relaxed);
}
inline uint16_t slaveAlStatusCode(const SlaveRecord& slave) {
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(slave.alStatusCode))
      .load(std::memory_order_relaxed);
}
inline void setSlaveAlStatusCode(SlaveRecord& slave, uint16_t code) {
  std::atomic_ref<uint16_t>(slave.alStatusCode).store(code, std::memory_order_relaxed);
}
inline void addSlaveAlStatusCode(SlaveRecord& slave, uint16_t code) {
  std::atomic_ref<uint16_t>(slave.alStatusCode).fetch_or(code, std::memory_order_relaxed);
}

// True for a number that indexes the slave table (the services check it before any access).
inline bool isSlaveNumber(uint16_t slave) {
  return slave < kMaxSlaves;
}

// Holds a slave's lock for a scope; does nothing for slave 0 (the whole segment) or a number
// outside the table.
class SlaveGuard {
 public:
  SlaveGuard(MasterContext& context, uint16_t slave)
      : lock_(slave != 0 && isSlaveNumber(slave) ? &context.slaveLocks[slave] : nullptr) {
    if (lock_ != nullptr) lock_->enter();
  }
  ~SlaveGuard() {
    if (lock_ != nullptr) lock_->leave();
  }
  SlaveGuard(const SlaveGuard&) = delete;
  SlaveGuard& operator=(const SlaveGuard&) = delete;

 private:
  CriticalSection* lock_;
};

// Slave count as an index bound that is always inside the slave table.
inline int slaveLimit(const MasterContext& context) {
  return context.slaveCount < 0             ? 0
         : context.slaveCount >= kMaxSlaves ? kMaxSlaves - 1
                                            : context.slaveCount;
}

}  // namespace orvx
