#include "api/firmware_download.h"

#include <optional>

#include "master/eeprom.h"
#include "master/foe.h"
#include "master/master_timing.h"
#include "master/register_images.h"
#include "master/state.h"

namespace orvx {
namespace {

constexpr uint32_t kPreOpWait = 8000000;  // µs
constexpr uint32_t kInitWait = 8000000;
constexpr uint32_t kBootWait = 2000000;
constexpr uint32_t kReplyTimeout = 2000000;
constexpr uint32_t kBootstrapReadTimeout = timeoutSafe;
constexpr uint32_t kSmWriteTimeout = timeoutReturn;
// Mailbox sync managers: control byte (buffer mode mailbox, write or read) and activation.
constexpr uint32_t kMailboxWriteFlags = 0x00010026;
constexpr uint32_t kMailboxReadFlags = 0x00010022;
// An FoE data packet carries the mailbox less its header and the FoE fields; a mailbox that
// leaves no room for data cannot carry a file.
constexpr uint16_t kFoeOverhead = 12;

// The mailbox of a slave as its record holds it: sync managers 0 (write) and 1 (read) and the
// areas the mailbox transfers use.
struct MailboxLayout {
  SyncManagerSetting write, read;
  uint16_t writeOffset, writeLength, readOffset, readLength;
};

MailboxLayout layoutOf(const SlaveRecord& record) {
  return {record.sm[0],
          record.sm[1],
          record.mailboxWriteOffset,
          record.mailboxLength,
          record.mailboxReadOffset,
          record.mailboxReadLength};
}

MailboxLayout mailboxAt(uint16_t writeOffset, uint16_t writeLength, uint16_t readOffset,
                        uint16_t readLength) {
  return {{writeOffset, writeLength, kMailboxWriteFlags},
          {readOffset, readLength, kMailboxReadFlags},
          writeOffset,
          writeLength,
          readOffset,
          readLength};
}

// Puts the layout into the record and the slave's sync manager registers.
void applyLayout(MasterContext& context, uint16_t slave, const MailboxLayout& layout) {
  SlaveRecord& record = context.slaves[slave];
  record.sm[0] = layout.write;
  record.sm[1] = layout.read;
  record.mailboxWriteOffset = layout.writeOffset;
  record.mailboxLength = layout.writeLength;
  record.mailboxReadOffset = layout.readOffset;
  record.mailboxReadLength = layout.readLength;
  writeSmRegisters(context, slave, 0, kSmWriteTimeout);
  writeSmRegisters(context, slave, 1, kSmWriteTimeout);
}

bool usableMailboxSize(uint16_t size) {
  return size > kFoeOverhead && size <= kMaxMailboxSize;
}

// The bootstrap mailbox from EEPROM words 0x14 to 0x17 (offset and size each way); nothing when
// it cannot be read or a frame could not carry it.
std::optional<MailboxLayout> bootstrapLayout(MasterContext& context, uint16_t slave) {
  const uint16_t station = context.slaves[slave].configuredAddress;
  eepromToMaster(context, slave);
  const std::optional<uint64_t> receive = eepromTryReadConfigured(
      context, station, ecat::sii::kWordBootRxMailbox, kBootstrapReadTimeout);
  const std::optional<uint64_t> send = eepromTryReadConfigured(
      context, station, ecat::sii::kWordBootTxMailbox, kBootstrapReadTimeout);
  eepromToPdi(context, slave);
  if (!receive || !send) return std::nullopt;
  const auto receiveSize = static_cast<uint16_t>(*receive >> 16);
  const auto sendSize = static_cast<uint16_t>(*send >> 16);
  if (!usableMailboxSize(receiveSize) || !usableMailboxSize(sendSize)) return std::nullopt;
  return mailboxAt(static_cast<uint16_t>(*receive), receiveSize, static_cast<uint16_t>(*send),
                   sendSize);
}

// Requests `state` (with the error acknowledged) and waits for it up to `timeout` µs. Returns
// whether the slave reached it.
bool enterState(MasterContext& context, uint16_t slave, uint16_t state, uint32_t timeout) {
  writeState(context, slave, static_cast<uint16_t>(state | ecat::al::kError));
  return stateCheck(context, slave, state, timeout) == state;
}

void returnToPreOp(MasterContext& context, uint16_t slave, const MailboxLayout& standard) {
  enterState(context, slave, ecat::al::kInit, timeoutState);
  applyLayout(context, slave, standard);
  enterState(context, slave, ecat::al::kPreOp, timeoutState);
}

int reportProgress(MasterContext& context, uint16_t /*slave*/, int /*packet*/, int remaining) {
  const EepromFirmwareState& state = libraryOf(context).eepromFirmware;
  if (state.progress != nullptr) {
    state.progress(state.downloadSize - static_cast<uint32_t>(remaining), state.downloadSize,
                   state.progressUser);
  }
  return 0;
}

bool sendFile(Library& library, uint16_t slave, const FirmwareFile& file) {
  MasterContext& context = library.master.context;
  EepromFirmwareState& state = library.eepromFirmware;
  state.downloadSize = static_cast<uint32_t>(file.bytes.size());
  context.foeHook = reportProgress;
  const int result =
      foeWrite(context, slave, file.name.c_str(), 0, static_cast<int>(file.bytes.size()),
               file.bytes.data(), kReplyTimeout, state.foeBusyBudgetUs);
  context.foeHook = nullptr;
  return result > 0;
}

ReturnCode bootAndSend(Library& library, uint16_t slave, const FirmwareFile& file) {
  MasterContext& context = library.master.context;
  const std::optional<MailboxLayout> bootstrap = bootstrapLayout(context, slave);
  if (!bootstrap) return ReturnCode::FirmwareTransferFailed;
  applyLayout(context, slave, *bootstrap);
  writeState(context, slave, ecat::al::kBoot);
  if (stateCheck(context, slave, ecat::al::kBoot, kBootWait) != ecat::al::kBoot) {
    return ReturnCode::BootStateNotReached;
  }
  if (!sendFile(library, slave, file)) return ReturnCode::FirmwareTransferFailed;
  writeState(context, slave, ecat::al::kInit);
  return ReturnCode::Ok;
}

}  // namespace

ReturnCode downloadFirmware(Library& library, uint16_t slave, const FirmwareFile& file) {
  MasterContext& context = library.master.context;
  const SlaveGuard guard(context, slave);
  stateCheck(context, slave, ecat::al::kPreOp, kPreOpWait);
  writeState(context, slave, ecat::al::kInit);
  stateCheck(context, slave, ecat::al::kInit, kInitWait);
  const MailboxLayout standard = layoutOf(context.slaves[slave]);
  const ReturnCode result = bootAndSend(library, slave, file);
  if (result != ReturnCode::Ok) returnToPreOp(context, slave, standard);
  return result;
}

}  // namespace orvx
