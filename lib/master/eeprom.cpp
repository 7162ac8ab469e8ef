#include "master/eeprom.h"

#include <cstring>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "master/sii.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr int kAttempts = defaultRetries + 1;
constexpr int kMaxNacks = 3;
// Repeats of a request that failed without a further NACK after one was seen.
constexpr int kMaxBlindRepeats = 3;
constexpr uint32_t kPollPause = 200;
// A host that stalls the master for a whole timeout must not turn a briefly busy EEPROM into a
// failed read: this many status reads always happen, however late.
constexpr int kMinimumStatusPolls = 4;
constexpr uint32_t kNackPause = 1000;
constexpr uint32_t kWritePause = 400;

// A slave addressed by auto-increment position or by configured station address.
struct EscAddress {
  bool configured;
  uint16_t address;
};

int readRegister(MasterContext& context, EscAddress esc, uint16_t reg, uint16_t length,
                 void* buffer, uint32_t timeout) {
  return esc.configured ? fprd(*context.port, esc.address, reg, length, buffer, timeout)
                        : aprd(*context.port, esc.address, reg, length, buffer, timeout);
}

int writeRegister(MasterContext& context, EscAddress esc, uint16_t reg, uint16_t length,
                  const void* data, uint32_t timeout) {
  return esc.configured ? fpwr(*context.port, esc.address, reg, length, data, timeout)
                        : apwr(*context.port, esc.address, reg, length, data, timeout);
}

int writeWithRetries(MasterContext& context, EscAddress esc, uint16_t reg, uint16_t length,
                     const void* data) {
  int workingCounter = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    workingCounter = writeRegister(context, esc, reg, length, data, timeoutReturn);
    if (workingCounter > 0) break;
  }
  return workingCounter;
}

// Polls the control/status word until the busy bit clears. An EEPROM interface that never
// answers counts as busy. `status` receives the last value read.
bool waitNotBusy(MasterContext& context, EscAddress esc, uint32_t timeout, uint16_t& status) {
  DeadlineTimer deadline(context.clock(), timeout);
  status = ecat::eeprom::kBusy;
  int polls = 0;
  do {
    if (polls++ > 0) context.clock().sleepFor(kPollPause);
    uint8_t word[2] = {0, 0};
    if (readRegister(context, esc, ecat::reg::kEepromControl, 2, word, timeoutReturn) > 0) {
      status = readLe16(word);
      if ((status & ecat::eeprom::kBusy) == 0) return true;
    }
  } while (polls < kMinimumStatusPolls || !timerExpired(deadline));
  return (status & ecat::eeprom::kBusy) == 0;
}

// The controller takes a new command only once its error bits are cleared by the no-operation
// command: a request repeated after a missing acknowledge is preceded by it.
void clearErrorBits(MasterContext& context, EscAddress esc, uint16_t status) {
  if ((status & ecat::eeprom::kErrorMask) == 0) return;
  uint8_t nop[2] = {0, 0};
  writeRegister(context, esc, ecat::reg::kEepromControl, 2, nop, timeoutReturn3);
}

int writeRequest(MasterContext& context, EscAddress esc, uint16_t command, uint16_t wordAddress) {
  uint8_t request[6] = {};
  writeLe16(request, command);
  writeLe16(request + 2, wordAddress);
  return writeWithRetries(context, esc, ecat::reg::kEepromControl, sizeof request, request);
}

std::optional<uint64_t> readDataRegister(MasterContext& context, EscAddress esc, uint16_t length) {
  uint8_t data[8] = {};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (readRegister(context, esc, ecat::reg::kEepromData, length, data, timeoutReturn) > 0) {
      return readLe64(data);
    }
  }
  return std::nullopt;
}

// Counts NACKs in a row and failures after a NACK; decides whether a request may be repeated.
struct RepeatBudget {
  int nacks = 0;
  int blindRepeats = 0;
  bool nackSeen() const { return nacks > 0; }
  bool onNack() { return ++nacks < kMaxNacks; }
  bool onSilentFailure() { return nackSeen() && ++blindRepeats <= kMaxBlindRepeats; }
};

std::optional<uint64_t> eepromReadAt(MasterContext& context, EscAddress esc, uint16_t wordAddress,
                                     uint32_t timeout) {
  uint16_t status;
  if (!waitNotBusy(context, esc, timeout, status)) return std::nullopt;
  clearErrorBits(context, esc, status);
  RepeatBudget budget;
  for (;;) {
    const int workingCounter = writeRequest(context, esc, ecat::eeprom::kCommandRead, wordAddress);
    if (workingCounter == 0 && !budget.nackSeen()) return std::nullopt;
    context.clock().sleepFor(kPollPause);
    const bool idle = waitNotBusy(context, esc, timeout, status);
    if (idle && (status & ecat::eeprom::kAckError) != 0) {
      if (!budget.onNack()) return std::nullopt;
      context.clock().sleepFor(kNackPause);
      clearErrorBits(context, esc, status);
      continue;
    }
    if (idle && workingCounter > 0) {
      const bool eightBytes = (status & ecat::eeprom::kReadSize8) != 0;
      return readDataRegister(context, esc, eightBytes ? 8 : 4);
    }
    if (!budget.onSilentFailure()) return std::nullopt;
  }
}

// The cached SII bytes of `slave` no longer hold after a write: what is read next (its name, its
// identity) must come from the EEPROM as it is now.
void forgetCachedSii(MasterContext& context, uint16_t slave) {
  siiForget(context, slave);
}

}  // namespace

int eepromToMasterAt(MasterContext& context, uint16_t station) {
  const EscAddress esc{true, station};
  const uint8_t force = 2;
  const uint8_t master = 0;
  writeWithRetries(context, esc, ecat::reg::kEepromConfig, 1, &force);
  return writeWithRetries(context, esc, ecat::reg::kEepromConfig, 1, &master);
}

int eepromToMaster(MasterContext& context, uint16_t slave) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  SlaveRecord& record = context.slaves[slave];
  if (!record.eepromPdi) return 1;
  const int workingCounter = eepromToMasterAt(context, record.configuredAddress);
  record.eepromPdi = 0;
  return workingCounter;
}

int eepromToPdi(MasterContext& context, uint16_t slave) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  SlaveRecord& record = context.slaves[slave];
  if (record.eepromPdi) return 1;
  const uint8_t pdi = 1;
  const int workingCounter = writeWithRetries(context, {true, record.configuredAddress},
                                              ecat::reg::kEepromConfig, 1, &pdi);
  record.eepromPdi = 1;
  return workingCounter;
}

uint64_t eepromReadAuto(MasterContext& context, uint16_t position, uint16_t wordAddress,
                        uint32_t timeout) {
  return eepromReadAt(context, {false, position}, wordAddress, timeout).value_or(0);
}

std::optional<uint64_t> eepromTryReadAuto(MasterContext& context, uint16_t position,
                                          uint16_t wordAddress, uint32_t timeout) {
  return eepromReadAt(context, {false, position}, wordAddress, timeout);
}

uint64_t eepromReadConfigured(MasterContext& context, uint16_t station, uint16_t wordAddress,
                              uint32_t timeout) {
  return eepromTryReadConfigured(context, station, wordAddress, timeout).value_or(0);
}

std::optional<uint64_t> eepromTryReadConfigured(MasterContext& context, uint16_t station,
                                                uint16_t wordAddress, uint32_t timeout) {
  return eepromReadAt(context, {true, station}, wordAddress, timeout);
}

uint64_t eepromRead(MasterContext& context, uint16_t slave, uint16_t wordAddress,
                    uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  eepromToMaster(context, slave);
  return eepromReadConfigured(context, context.slaves[slave].configuredAddress, wordAddress,
                              timeout);
}

int eepromWriteAuto(MasterContext& context, uint16_t position, uint16_t wordAddress, uint16_t data,
                    uint32_t timeout) {
  const EscAddress esc{false, position};
  forgetCachedSii(context, static_cast<uint16_t>(1 - position));
  uint16_t status;
  if (!waitNotBusy(context, esc, timeout, status)) return 0;
  clearErrorBits(context, esc, status);
  uint8_t word[2];
  writeLe16(word, data);
  RepeatBudget budget;
  for (;;) {
    writeWithRetries(context, esc, ecat::reg::kEepromData, sizeof word, word);
    const int workingCounter = writeRequest(context, esc, ecat::eeprom::kCommandWrite, wordAddress);
    if (workingCounter > 0) {
      context.clock().sleepFor(kWritePause);
      const bool idle = waitNotBusy(context, esc, timeout, status);
      if (idle && (status & ecat::eeprom::kAckError) != 0) {
        if (!budget.onNack()) return 0;
        context.clock().sleepFor(kNackPause);
        clearErrorBits(context, esc, status);
        continue;
      }
      if (idle) return 1;
    }
    if (!budget.onSilentFailure()) return 0;
  }
}

void eepromRequestRead(MasterContext& context, uint16_t slave, uint16_t wordAddress) {
  if (!isSlaveNumber(slave)) return;
  const SlaveGuard guard(context, slave);
  eepromToMaster(context, slave);
  const EscAddress esc{true, context.slaves[slave].configuredAddress};
  uint16_t status;
  waitNotBusy(context, esc, timeoutSafe, status);
  clearErrorBits(context, esc, status);
  writeRequest(context, esc, ecat::eeprom::kCommandRead, wordAddress);
}

uint32_t eepromCollectRead(MasterContext& context, uint16_t slave, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  const EscAddress esc{true, context.slaves[slave].configuredAddress};
  uint16_t status;
  if (!waitNotBusy(context, esc, timeout, status)) return 0;
  return static_cast<uint32_t>(readDataRegister(context, esc, 4).value_or(0));
}

}  // namespace orvx
