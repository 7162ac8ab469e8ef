/*
 * Controls and reads the application-layer state of the slaves, with record 0 standing for the
 * whole segment. readState first tries one broadcast read whose ORed status is trusted only when
 * no error bit is set, every slave answered and the value is a single state. Otherwise it reads
 * each slave by configured address in batches and reports the lowest state. writeState and
 * stateCheck request and poll states, and reconfigSlave walks one slave up through INIT, PRE-OP
 * and SAFE-OP again. recoverSlave gives a slave that lost its station address its configured
 * address back, using a borrowed temporary address.
 */
#include "master/state.h"

#include <algorithm>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/eeprom.h"
#include "master/master_timing.h"
#include "master/register_images.h"
#include "platform/clock.h"

namespace orvx {
namespace {

// Station address borrowed during recovery; it is cleared to 0 before use and again on every
// failing path.
constexpr uint16_t kTemporaryAddress = 0xFFFF;
// Preset in the read buffer so that a read nobody answers does not leave address 0.
constexpr uint16_t kUnreadAddress = 0xFFFE;
// Pause between AL status polls, in the clock's microseconds.
constexpr uint32_t kStatePollPause = 1000;
constexpr uint32_t kIdentityReadTimeout = timeoutSafe;

// States that an OR over all slaves can only show when every slave is in them. BOOT (3) is not
// one of them: INIT (1) and PRE-OP (2) together also read as 3.
bool isSingleState(uint16_t state) {
  return state == ecat::al::kInit || state == ecat::al::kPreOp || state == ecat::al::kSafeOp ||
         state == ecat::al::kOp;
}

// Reads the AL status blocks of `count` slaves from `first` in one frame.
int readStateBlock(MasterContext& context, int first, int count) {
  // count must not exceed kMaxReadMulti; readState splits the slaves so that each call stays
  // within it.
  uint16_t stations[kMaxReadMulti] = {};
  AlStatusRecord results[kMaxReadMulti] = {};
  for (int i = 0; i < count; ++i) stations[i] = context.slaves[first + i].configuredAddress;
  configuredReadMulti(*context.port, count, stations, results, timeoutReturn3);
  // Starts above any 4-bit state, so the first slave read always lowers it.
  int lowest = 0xFF;
  for (int i = 0; i < count; ++i) {
    SlaveRecord& record = context.slaves[first + i];
    setSlaveState(record, results[i].alStatus);
    setSlaveAlStatusCode(record, results[i].alStatusCode);
    // Only the state bits take part in the minimum; the error bit is kept in each slave's record
    // but is ignored here.
    lowest = std::min(lowest, results[i].alStatus & ecat::al::kStateMask);
    // Record 0's code was cleared in readState before the batches, so it is rebuilt from these
    // slaves only.
    addSlaveAlStatusCode(context.slaves[0], results[i].alStatusCode);
  }
  return lowest;
}

int requestState(MasterContext& context, uint16_t slave, uint16_t state, uint32_t timeout) {
  return fpwrw(*context.port, context.slaves[slave].configuredAddress, ecat::reg::kAlControl, state,
               timeout);
}

void writeRegisterImages(MasterContext& context, uint16_t slave, uint32_t timeout) {
  for (int n = 0; n < kMaxSm; ++n) {
    if (context.slaves[slave].sm[n].startAddress != 0) writeSmRegisters(context, slave, n, timeout);
  }
}

void writeFmmuImages(MasterContext& context, uint16_t slave, uint32_t timeout) {
  // Capped at kMaxFmmu so the loop stays inside the FMMU array.
  const int used = std::min<int>(context.slaves[slave].nextFreeFmmu, kMaxFmmu);
  for (int n = 0; n < used; ++n) writeFmmuRegisters(context, slave, n, timeout);
}

// Reads one SII word from the device at the temporary address, for comparison with the record.
uint32_t identityWord(MasterContext& context, uint16_t word) {
  return static_cast<uint32_t>(
      eepromReadConfigured(context, kTemporaryAddress, word, kIdentityReadTimeout));
}

// True when the device now at the temporary address is the one the record describes. The
// device has just been powered on, so its EEPROM is taken for the master whoever had it.
bool sameDevice(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  eepromToMasterAt(context, kTemporaryAddress);
  record.eepromPdi = 0;
  const uint16_t alias =
      fprdw(*context.port, kTemporaryAddress, ecat::reg::kStationAlias, timeoutReturn);
  const uint32_t productCode = identityWord(context, ecat::sii::kWordProductCode);
  const uint32_t vendorId = identityWord(context, ecat::sii::kWordVendorId);
  const uint32_t revision = identityWord(context, ecat::sii::kWordRevision);
  // All four values must match, so a device of the same type with a different alias or revision is
  // refused.
  return alias == record.aliasAddress && productCode == record.productCode &&
         vendorId == record.vendorId && revision == record.revision;
}

}  // namespace

int readState(MasterContext& context) {
  uint8_t word[2] = {};
  // Each slave ORs its AL status into the broadcast word, and the working counter counts the
  // slaves that answered.
  const int workingCounter =
      brd(*context.port, 0, ecat::reg::kAlStatus, sizeof word, word, timeoutReturn);
  const uint16_t combined = readLe16(word);
  // Fewer answers than known slaves means the OR may be missing some slaves, so the quick path is
  // not taken.
  const bool allPresent = workingCounter >= context.slaveCount;
  const bool noError = (combined & ecat::al::kError) == 0;
  const uint16_t state = combined & ecat::al::kStateMask;
  SlaveRecord& segment = context.slaves[0];
  if (noError) setSlaveAlStatusCode(segment, 0);
  if (isSingleState(state)) setSlaveState(segment, state);
  const int count = slaveLimit(context);
  // For example, slaves in PRE-OP (2) and SAFE-OP (4) OR to 6, which is not a single state, so the
  // per-slave reads below run.
  if (noError && isSingleState(state) && allPresent) {
    for (int slave = 1; slave <= count; ++slave) {
      setSlaveState(context.slaves[slave], state);
      setSlaveAlStatusCode(context.slaves[slave], 0);
    }
    return state;
  }
  setSlaveAlStatusCode(segment, 0);
  int lowest = 0xFF;
  // For example, with a batch size of 64 and 150 slaves, the batches start at 1, 65 and 129 with
  // counts of 64, 64 and 22.
  for (int first = 1; first <= count; first += kMaxReadMulti) {
    lowest = std::min(lowest,
                      readStateBlock(context, first, std::min(kMaxReadMulti, count - first + 1)));
  }
  // With no slaves the loop does not run, and 0xFF is stored and returned.
  setSlaveState(segment, static_cast<uint16_t>(lowest));
  return lowest;
}

int writeState(MasterContext& context, uint16_t slave, uint16_t state) {
  if (!isSlaveNumber(slave)) return 0;
  int workingCounter;
  // A broadcast write, whose working counter counts every slave that took the request.
  if (slave == 0) {
    uint8_t word[2];
    writeLe16(word, state);
    workingCounter =
        bwr(*context.port, 0, ecat::reg::kAlControl, sizeof word, word, timeoutReturn3);
  } else {
    const SlaveGuard guard(context, slave);
    workingCounter = requestState(context, slave, state, timeoutReturn3);
  }
  // Until the next state read, the record shows what was asked for: a segment sent to INIT is no
  // longer taken for operational.
  setSlaveState(context.slaves[slave], state);
  return workingCounter;
}

int stateCheck(MasterContext& context, uint16_t slave, uint16_t requested, uint32_t timeout) {
  // Slave 0 is allowed and polls the broadcast OR; its status goes into record 0.
  if (slave > slaveLimit(context)) return 0;
  SlaveRecord& record = context.slaves[slave];
  DeadlineTimer deadline(context.clock(), timeout);
  uint16_t status = 0;
  for (;;) {
    // Six bytes from AL status cover the status, a reserved word and the AL status code at offset
    // 4; the broadcast reads only the first two bytes.
    uint8_t block[6] = {};
    if (slave == 0) {
      brd(*context.port, 0, ecat::reg::kAlStatus, 2, block, timeoutReturn);
    } else {
      fprd(*context.port, record.configuredAddress, ecat::reg::kAlStatus, sizeof block, block,
           timeoutReturn);
      setSlaveAlStatusCode(record, readLe16(block + 4));
    }
    status = readLe16(block);
    // The test follows each read, so at least one read happens even with timeout 0.
    if ((status & ecat::al::kStateMask) == requested || timerExpired(deadline)) break;
    context.clock().sleepFor(kStatePollPause);
  }
  // On timeout the stored and returned state is the last one read, not the requested one.
  setSlaveState(record, status);
  return status & ecat::al::kStateMask;
}

void runPreOpToSafeOpHooks(MasterContext& context, uint16_t slave) {
  const SlaveRecord& record = context.slaves[slave];
  // Either hook may be unset; when both are set, both run, the plain one first.
  if (record.preOpToSafeOpHook) record.preOpToSafeOpHook(slave);
  if (record.preOpToSafeOpHookEx) record.preOpToSafeOpHookEx(context, slave);
}

int reconfigSlave(MasterContext& context, uint16_t slave, uint32_t timeout) {
  if (slave < 1 || slave > slaveLimit(context)) return 0;
  const SlaveGuard guard(context, slave);
  // With the acknowledge bit: a slave that fell back with its error indication set would
  // otherwise go down to INIT but refuse every step up again.
  const auto initAcknowledged = static_cast<uint16_t>(ecat::al::kInit | ecat::al::kError);
  // Only this first write's result is checked; later writes rely on the state checks that follow
  // them.
  if (requestState(context, slave, initAcknowledged, timeout) <= 0) return 0;
  eepromToPdi(context, slave);
  int state = stateCheck(context, slave, ecat::al::kInit, timeoutState);
  if (state != ecat::al::kInit) return state;
  // The sync manager images are written while the slave is confirmed in INIT, before PRE-OP is
  // requested.
  writeRegisterImages(context, slave, timeout);
  requestState(context, slave, ecat::al::kPreOp, timeout);
  state = stateCheck(context, slave, ecat::al::kPreOp, timeoutState);
  if (state != ecat::al::kPreOp) return state;
  runPreOpToSafeOpHooks(context, slave);
  requestState(context, slave, ecat::al::kSafeOp, timeout);
  state = stateCheck(context, slave, ecat::al::kSafeOp, timeoutState);
  // FMMUs are written after the SAFE-OP check whatever its result, and the state found there is
  // returned.
  writeFmmuImages(context, slave, timeout);
  return state;
}

int recoverSlave(MasterContext& context, uint16_t slave, uint32_t timeout) {
  if (slave < 1 || slave > slaveLimit(context)) return 0;
  const SlaveGuard guard(context, slave);
  SlaveRecord& record = context.slaves[slave];
  NetPort& port = *context.port;
  // Auto-increment position of slave n is 1 - n, so slave 3 is addressed as 0xFFFE.
  const uint16_t position = static_cast<uint16_t>(1 - slave);
  uint8_t word[2];
  writeLe16(word, kUnreadAddress);
  const int answered = aprd(port, position, ecat::reg::kStationAddress, 2, word, timeout);
  const uint16_t address = readLe16(word);
  if (address == record.configuredAddress) return 1;
  // Only a device that answered with address 0 is taken on; any other address belongs to a
  // different station.
  if (answered <= 0 || address != 0) return 0;
  // Nobody else may hold the temporary address while we borrow it.
  fpwrw(port, kTemporaryAddress, ecat::reg::kStationAddress, 0, 0);
  // If the position write fails, the temporary address is cleared again before returning.
  if (apwrw(port, position, ecat::reg::kStationAddress, kTemporaryAddress, timeout) <= 0) {
    fpwrw(port, kTemporaryAddress, ecat::reg::kStationAddress, 0, 0);
    return 0;
  }
  // When the identity matches, the configured address replaces the temporary one, and this write's
  // working counter is returned.
  if (sameDevice(context, slave)) {
    return fpwrw(port, kTemporaryAddress, ecat::reg::kStationAddress, record.configuredAddress,
                 timeout);
  }
  // A different device has its borrowed address reset to 0 and is left unconfigured.
  fpwrw(port, kTemporaryAddress, ecat::reg::kStationAddress, 0, timeout);
  return 0;
}

}  // namespace orvx
