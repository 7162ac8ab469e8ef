// The service functions of OrvxlibService.h: the master's own register, state, topology and error
// services, handed to diagnostic tools with the library's checks and status codes.
#include "api/service_api.h"

#include <cstring>
#include <string>

#include "api/return_codes.h"
#include "api/sdo_access.h"
#include "master/datagram_services.h"
#include "master/error_texts.h"
#include "master/master_timing.h"
#include "master/scan_slave.h"
#include "master/state.h"

namespace orvx {
namespace {

// The largest register block that one read or write may move.
constexpr uint32_t kMaxRegisterBlock = 1024;

// The end is computed in 32 bits so that a block running past the 64 KiB register space is
// refused. Address 0xFFF0 with length 0x20 ends at 0x10010 and fails, while length 0x10 ends
// exactly at 0x10000 and passes.
int16_t checkRegisterBlock(uint16_t address, uint16_t length, const void* data) {
  if (data == nullptr || length == 0 || length > kMaxRegisterBlock ||
      uint32_t{address} + length > 0x10000) {
    return status(ReturnCode::InvalidArgument);
  }
  return status(ReturnCode::Ok);
}

// Register and state datagrams address a slave by its configured station address, not by its
// position.
uint16_t stationOf(Library& library, uint32_t device) {
  return slaveOfDevice(library.master.context, device).configuredAddress;
}

}  // namespace

// strncpy leaves the text unterminated when the source fills the buffer, so the last byte is set
// to NUL. Shorter sources are padded with NULs.
void copyServiceText(char* text, const char* source) {
  std::strncpy(text, source, ORVXS_TEXT_SIZE - 1);
  text[ORVXS_TEXT_SIZE - 1] = '\0';
}

// The chosen adapter's open flag is the test for initialisation, so this check comes before the
// device range check.
int16_t checkServiceDevice(Library& library, uint32_t device) {
  if (library.adapters.chosenRecord().open == 0) return status(ReturnCode::NotInitialised);
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  return status(ReturnCode::Ok);
}

// Needs no library, so it works before initialisation. For AL status codes only the low 16 bits
// count, so 0x10011 is looked up as 0x0011.
int16_t getCodeText(int32_t kind, uint32_t code, char* text) {
  if (text == nullptr) return status(ReturnCode::InvalidArgument);
  if (kind == ORVXS_AL_STATUS_CODE) {
    copyServiceText(text, alStatusText(static_cast<uint16_t>(code)));
  } else if (kind == ORVXS_SDO_ABORT_CODE) {
    copyServiceText(text, sdoAbortText(code));
  } else {
    return status(ReturnCode::InvalidArgument);
  }
  return status(ReturnCode::Ok);
}

// Reads the AL status and AL status code together in one fixed-address read of the AlStatusRecord
// layout. If no slave answers, the result is NoDevice and both outputs are left unchanged.
int16_t getDeviceState(Library& library, uint32_t device, uint16_t* alStatus,
                       uint16_t* alStatusCode) {
  if (alStatus == nullptr || alStatusCode == nullptr) return status(ReturnCode::InvalidArgument);
  if (const int16_t checked = checkServiceDevice(library, device); checked != 0) return checked;
  AlStatusRecord record{};
  const int answered = fprd(*library.master.context.port, stationOf(library, device),
                            ecat::reg::kAlStatus, sizeof record, &record, timeoutSafe);
  if (answered <= 0) return status(ReturnCode::NoDevice);
  *alStatus = record.alStatus;
  *alStatusCode = record.alStatusCode;
  return status(ReturnCode::Ok);
}

// Accepts only Init, PreOp and SafeOp, and only while the cyclic task is stopped. Otherwise it
// returns InvalidArgument.
int16_t requestState(Library& library, uint16_t state) {
  if (library.adapters.chosenRecord().open == 0) return status(ReturnCode::NotInitialised);
  const bool known =
      state == ecat::al::kInit || state == ecat::al::kPreOp || state == ecat::al::kSafeOp;
  if (!known || library.cycle.taskRunning.load()) return status(ReturnCode::InvalidArgument);
  MasterContext& context = library.master.context;
  writeState(context, 0, state);
  // The outcome of the wait is not examined, so Ok means the request was sent, not that the state
  // was reached. getDeviceState shows the state actually reached.
  stateCheck(context, 0, state, timeoutState);
  return status(ReturnCode::Ok);
}

// The block is checked before the device, so a bad block gives InvalidArgument even before
// initialisation.
int16_t readRegister(Library& library, uint32_t device, uint16_t address, uint16_t length,
                     uint8_t* data) {
  if (const int16_t checked = checkRegisterBlock(address, length, data); checked != 0) {
    return checked;
  }
  if (const int16_t checked = checkServiceDevice(library, device); checked != 0) return checked;
  const int answered = fprd(*library.master.context.port, stationOf(library, device), address,
                            length, data, timeoutSafe);
  return answered > 0 ? status(ReturnCode::Ok) : status(ReturnCode::NoDevice);
}

int16_t writeRegister(Library& library, uint32_t device, uint16_t address, uint16_t length,
                      const uint8_t* data) {
  if (const int16_t checked = checkRegisterBlock(address, length, data); checked != 0) {
    return checked;
  }
  if (const int16_t checked = checkServiceDevice(library, device); checked != 0) return checked;
  const int answered = fpwr(*library.master.context.port, stationOf(library, device), address,
                            length, data, timeoutSafe);
  return answered > 0 ? status(ReturnCode::Ok) : status(ReturnCode::NoDevice);
}

int16_t getDeviceLink(Library& library, uint32_t device, OrvxsLinkInfo* link) {
  if (link == nullptr) return status(ReturnCode::InvalidArgument);
  if (const int16_t checked = checkServiceDevice(library, device); checked != 0) return checked;
  SlaveRecord& slave = slaveOfDevice(library.master.context, device);
  // The slave record holds the parent as a 1-based slave number. Subtracting 1 turns it into a
  // device number, so a device attached directly to the master reports -1.
  link->parent = static_cast<int32_t>(slave.parent) - 1;
  link->parentPort = parentPortOf(library.master.context, static_cast<uint16_t>(device + 1));
  link->entryPort = slave.entryPort;
  link->activePorts = slave.activePorts;
  link->lost = slaveLost(slave) ? 1 : 0;
  // The loss counters are indexed by slave number, which is why device + 1 is used here.
  link->losses = library.supervision.losses[device + 1].load(std::memory_order_relaxed);
  return status(ReturnCode::Ok);
}

// Only atomic loads, so this may run while the cyclic task is updating the figures. Each field is
// read separately, so the fields may come from different cycles.
int16_t getCycleFigures(Library& library, OrvxsCycleFigures* figures) {
  if (figures == nullptr) return status(ReturnCode::InvalidArgument);
  if (library.adapters.chosenRecord().open == 0) return status(ReturnCode::NotInitialised);
  const CycleState& cycle = library.cycle;
  figures->lastWorkingCounter = cycle.lastWkc.load();
  figures->expectedWorkingCounter = cycle.expectedWkc.load();
  figures->shortCycles = cycle.lowWkcCount.load();
  figures->busFault = cycle.busFault.load() ? 1 : 0;
  figures->running = cycle.taskRunning.load() ? 1 : 0;
  return status(ReturnCode::Ok);
}

int16_t getDeviceWorkingCounter(Library& library, uint32_t device, int32_t* share) {
  if (share == nullptr) return status(ReturnCode::InvalidArgument);
  if (const int16_t checked = checkServiceDevice(library, device); checked != 0) return checked;
  const SlaveRecord& slave = slaveOfDevice(library.master.context, device);
  // A read-write exchange counts 2 for a slave's written outputs and 1 for its read inputs.
  *share = (slave.outputBits > 0 ? 2 : 0) + (slave.inputBits > 0 ? 1 : 0);
  return status(ReturnCode::Ok);
}

// Takes one message from the master's error ring and strips trailing CR and LF characters before
// copying it into the caller's fixed-size buffer.
int16_t popErrorText(Library& library, char* text) {
  if (text == nullptr) return status(ReturnCode::InvalidArgument);
  std::string line = library.master.context.errors.popErrorText();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  copyServiceText(text, line.c_str());
  return status(ReturnCode::Ok);
}

}  // namespace orvx
