#include "master/eeprom.h"

#include <algorithm>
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
// Repeats of a request whose fate is unknown: its reply was lost, or the EEPROM stayed busy.
constexpr int kMaxBlindRepeats = 4;
constexpr uint32_t kPollPause = 200;
// A host that stalls the master for a whole timeout must not turn a briefly busy EEPROM into a
// failed read: this many answered status reads always happen, however late.
constexpr int kMinimumStatusPolls = 4;
// Polls that go unanswered end the busy wait only after this much wall time.
constexpr uint32_t kWallBoundFactor = 25;
constexpr uint32_t kMinimumWallBound = 500000;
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

// Polls the control/status word until the busy bit clears. Only an answered poll tells anything
// about the EEPROM: a stalled host or a lost frame must not end the wait, so it gives up once the
// timeout has passed and enough answered polls still saw it busy, or once a far longer bound on
// the wall time has passed (an interface that never answers). `status` receives the last value
// read.
bool waitNotBusy(MasterContext& context, EscAddress esc, uint32_t timeout, uint16_t& status) {
  DeadlineTimer deadline(context.clock(), timeout);
  const uint64_t bound =
      std::max<uint64_t>(uint64_t{timeout} * kWallBoundFactor, kMinimumWallBound);
  DeadlineTimer wallBound(context.clock(),
                          static_cast<uint32_t>(std::min<uint64_t>(bound, UINT32_MAX)));
  status = ecat::eeprom::kBusy;
  int answeredPolls = 0;
  for (int polls = 0; !timerExpired(wallBound); ++polls) {
    if (polls > 0) context.clock().sleepFor(kPollPause);
    uint8_t word[2] = {0, 0};
    if (readRegister(context, esc, ecat::reg::kEepromControl, 2, word, timeoutReturn) > 0) {
      status = readLe16(word);
      if ((status & ecat::eeprom::kBusy) == 0) return true;
      ++answeredPolls;
    }
    if (answeredPolls >= kMinimumStatusPolls && timerExpired(deadline)) break;
  }
  return false;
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

// Counts NACKs in a row and requests whose fate was unknown; decides whether a request may be
// repeated.
struct RepeatBudget {
  int nacks = 0;
  int blindRepeats = 0;
  bool onNack() { return ++nacks < kMaxNacks; }
  bool onUnknown() { return ++blindRepeats <= kMaxBlindRepeats; }
};

// What became of a request: the EEPROM finished it, refused it, or nothing can be told (no reply
// to the request, an interface that stayed busy). Only the control/status word tells.
enum class Outcome { kDone, kRefused, kUnknown };

Outcome awaitRequest(MasterContext& context, EscAddress esc, int workingCounter, uint32_t pause,
                     uint32_t timeout, uint16_t& status) {
  context.clock().sleepFor(pause);
  if (!waitNotBusy(context, esc, timeout, status)) return Outcome::kUnknown;
  if ((status & ecat::eeprom::kAckError) != 0) return Outcome::kRefused;
  return workingCounter > 0 ? Outcome::kDone : Outcome::kUnknown;
}

// Both a read and a write of the same word with the same data may run twice without harm, so a
// request whose fate is unknown is sent again, once the controller is idle and its error bits are
// cleared (it takes no new command before).
bool mayRepeat(MasterContext& context, EscAddress esc, Outcome outcome, uint16_t status,
               RepeatBudget& budget) {
  const bool refused = outcome == Outcome::kRefused;
  if (refused ? !budget.onNack() : !budget.onUnknown()) return false;
  if (refused) context.clock().sleepFor(kNackPause);
  clearErrorBits(context, esc, status);
  return true;
}

std::optional<uint64_t> eepromReadAt(MasterContext& context, EscAddress esc, uint16_t wordAddress,
                                     uint32_t timeout) {
  uint16_t status;
  if (!waitNotBusy(context, esc, timeout, status)) return std::nullopt;
  clearErrorBits(context, esc, status);
  RepeatBudget budget;
  for (;;) {
    const int workingCounter = writeRequest(context, esc, ecat::eeprom::kCommandRead, wordAddress);
    const Outcome outcome = awaitRequest(context, esc, workingCounter, kPollPause, timeout, status);
    if (outcome == Outcome::kDone) {
      const bool eightBytes = (status & ecat::eeprom::kReadSize8) != 0;
      return readDataRegister(context, esc, eightBytes ? 8 : 4);
    }
    if (!mayRepeat(context, esc, outcome, status, budget)) return std::nullopt;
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
    // A command must never go out over a data register that may not hold this word.
    int workingCounter = writeWithRetries(context, esc, ecat::reg::kEepromData, sizeof word, word);
    if (workingCounter > 0) {
      workingCounter = writeRequest(context, esc, ecat::eeprom::kCommandWrite, wordAddress);
    }
    const Outcome outcome =
        awaitRequest(context, esc, workingCounter, kWritePause, timeout, status);
    if (outcome == Outcome::kDone) return 1;
    if (!mayRepeat(context, esc, outcome, status, budget)) return 0;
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
