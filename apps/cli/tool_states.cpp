// The segment's health: states (which devices are not where they were asked to be, and why) and
// diag (working counters, the controllers' error counters and the master's error list).
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvx::cli {
namespace {

using Align = Table::Align;

// The low four bits of the AL status hold the state. 0x10 is the error indicator, which makes a
// device count as not in its state even when the bits match.
constexpr uint16_t kStateMask = 0x0F;
constexpr uint16_t kStateError = 0x10;
// The state value handled as OP. reachState reaches it by starting the cyclic task instead of
// sending a state request.
constexpr uint16_t kOpState = 8;
// Cycles the cyclic task runs before diag reads its figures, so that they describe a few cycles.
constexpr uint32_t kDiagCycles = 20;

// The controllers' error counters, registers 0x0300 to 0x0313.
constexpr uint16_t kErrorCounterRegisters = 0x0300;
// 0x14 = 20 bytes, which covers 0x0300 to 0x0313 in one register read.
constexpr uint16_t kErrorCounterLength = 0x14;

bool inState(const DeviceState& d, uint16_t requested) {
  // For example, with requested = 8, alStatus 0x08 is in state, while 0x18 (error flag set) and
  // 0x04 are not. A failed state read is never in state.
  return d.readCode == 0 && (d.alStatus & kStateMask) == requested && !(d.alStatus & kStateError);
}

// Byte layout: bytes 0 to 7 hold an invalid-frame and rx-error pair for each port; bytes 8 to 11
// hold forwarded errors per port; 12 and 13 hold the processing-unit and PDI counters; 16 to 19
// hold lost links per port. For port 2, these are bytes 4, 5, 10 and 0x12. Bytes 14 and 15 are not
// used.
ErrorCounters countersOf(const std::array<uint8_t, kErrorCounterLength>& bytes) {
  ErrorCounters c;
  for (size_t port = 0; port < 4; ++port) {
    c.invalidFrames[port] = bytes[2 * port];
    c.rxErrors[port] = bytes[2 * port + 1];
    c.forwarded[port] = bytes[8 + port];
    c.lostLinks[port] = bytes[0x10 + port];
  }
  c.processingUnit = bytes[0x0C];
  c.pdi = bytes[0x0D];
  return c;
}

// Port 0 first, for example "3/0/0/1".
std::string perPort(const std::array<uint8_t, 4>& counts) {
  return std::to_string(counts[0]) + "/" + std::to_string(counts[1]) + "/" +
         std::to_string(counts[2]) + "/" + std::to_string(counts[3]);
}

Json& portArray(Json& json, std::string_view name, const std::array<uint8_t, 4>& counts) {
  json.key(name).beginArray();
  // Each count is widened to int64_t so it is written as a number.
  for (uint8_t count : counts) json.value(int64_t{count});
  return json.endArray();
}

}  // namespace

std::string Tool::codeText(int32_t kind, uint32_t code) {
  char text[ORVXS_TEXT_SIZE] = {};
  // Any nonzero return gives "no text". strnlen stops at the buffer size even if the library fills
  // it without a terminating zero.
  if (lib_->getCodeText(kind, code, text) != 0) return "no text";
  return std::string(text, strnlen(text, sizeof text));
}

// Takes the segment to the state asked for: OP through the cyclic task, the others by request.
bool Tool::reachState(const Invocation& inv) {
  if (inv.state != kOpState) return check("ORVXS_RequestState", lib_->requestState(inv.state));
  return startTolerant(inv);
}

// Starts the cyclic task; a device that stays out of OP makes the start fail, which the
// diagnostic commands report device by device instead.
bool Tool::startTolerant(const Invocation& inv) {
  // The flag is set before the call, so the task counts as started even when the start returns an
  // error.
  session_.taskStarted = true;
  const int16_t code = lib_->startDeviceOpTask(0, inv.periodMs, kLowWkcTolerance);
  // ORVX_NotOperational counts as success so diag and states can still list the devices. Any other
  // nonzero code goes to check, whose result decides.
  return code == 0 || code == ORVX_NotOperational || check("ORVX_StartDeviceOpTask", code);
}

std::vector<DeviceState> Tool::deviceStates() {
  std::vector<DeviceState> devices;
  // One entry per device from 0 to deviceCount - 1. A failed state read is kept with its readCode
  // instead of dropped, so the list always has deviceCount entries.
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    DeviceState state;
    state.device = static_cast<uint32_t>(d);
    state.name = deviceName(state.device);
    state.readCode = lib_->getDeviceState(state.device, &state.alStatus, &state.alStatusCode);
    devices.push_back(state);
  }
  return devices;
}

int Tool::states(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  if (!reachState(inv)) return kExitFailure;
  const std::vector<DeviceState> devices = deviceStates();
  const auto missing =
      static_cast<size_t>(std::count_if(devices.begin(), devices.end(), [&](const DeviceState& d) {
        return !inState(d, inv.state);
      }));
  if (inv.json) {
    printStatesJson(inv.state, devices, missing);
  } else {
    printStatesText(inv.state, devices, missing);
  }
  // The exit status fails as soon as one device is out of the requested state, whichever output
  // form was chosen.
  return missing == 0 ? kExitOk : kExitFailure;
}

void Tool::printStatesJson(uint16_t requested, const std::vector<DeviceState>& devices,
                           size_t missing) {
  Json json;
  json.beginObject().field("requested", alStateName(requested));
  json.field("deviceCount", devices.size()).field("notInState", missing);
  json.key("devices").beginArray();
  for (const DeviceState& d : devices) {
    json.beginObject().field("position", d.device).field("name", d.name);
    // 0 or 1, written as an integer.
    json.field("inState", int64_t{inState(d, requested)});
    // A device whose state could not be read gets the error code and its name instead of the state
    // fields.
    if (d.readCode != 0) {
      json.field("error", d.readCode).field("errorName", returnCodeName(d.readCode));
    } else {
      json.field("state", alStateName(d.alStatus)).field("alStatus", d.alStatus);
      json.field("alStatusCode", d.alStatusCode);
      json.field("alStatusText", codeText(ORVXS_AL_STATUS_CODE, d.alStatusCode));
    }
    json.endObject();
  }
  out_ << json.endArray().endObject().text() << '\n';
}

void Tool::printStatesText(uint16_t requested, const std::vector<DeviceState>& devices,
                           size_t missing) {
  out_ << "adapter " << session_.adapter << " (" << session_.description << "): ";
  // When every device is in state, one summary line is printed with a singular or plural noun, and
  // no table.
  if (missing == 0) {
    out_ << "all " << devices.size() << (devices.size() == 1 ? " device" : " devices") << " in "
         << alStateName(requested) << '\n';
    return;
  }
  out_ << missing << " of " << devices.size() << " devices not in " << alStateName(requested)
       << '\n';
  Table table({{"pos", Align::Right}, {"name"}, {"state"}, {"AL status code"}, {"why"}});
  for (const DeviceState& d : devices) {
    // The table lists only the devices that are out of state.
    if (inState(d, requested)) continue;
    if (d.readCode != 0) {
      // An unreadable device shows "?" for its state, an empty code column, and the read error as
      // the reason.
      table.addRow(
          {std::to_string(d.device), d.name, "?", "", "no answer: " + describeCode(d.readCode)});
    } else {
      table.addRow({std::to_string(d.device), d.name, alStateName(d.alStatus),
                    hex(d.alStatusCode, 4), codeText(ORVXS_AL_STATUS_CODE, d.alStatusCode)});
    }
  }
  table.print(out_);
}

DeviceDiagnosis Tool::diagnoseDevice(uint32_t device) {
  DeviceDiagnosis d;
  d.device = device;
  d.name = deviceName(device);
  // The return codes of the link and working-counter calls are ignored, so a failed link call
  // leaves this zero-initialised struct as it was.
  OrvxsLinkInfo link{};
  lib_->getDeviceLink(device, &link);
  lib_->getDeviceWorkingCounter(device, &d.workingCounterShare);
  // Zero-initialised, so countersOf yields zeros when the read fails. The printers use the
  // counters only when countersRead is true.
  std::array<uint8_t, kErrorCounterLength> bytes{};
  d.countersRead =
      lib_->readRegister(device, kErrorCounterRegisters, kErrorCounterLength, bytes.data()) == 0;
  d.counters = countersOf(bytes);
  // "lost" wins over everything else. Otherwise the register read's success decides between "ok"
  // and "no answer".
  d.link = link.lost ? "lost" : d.countersRead ? "ok" : "no answer";
  d.losses = link.losses;
  return d;
}

int Tool::diagnose(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  if (!startTolerant(inv)) return kExitFailure;
  // Lets the task run kDiagCycles cycles before reading the figures. For example, 20 cycles at 2
  // ms wait 40 ms.
  waitMs(kDiagCycles * inv.periodMs);
  OrvxsCycleFigures cycle{};
  if (!check("ORVXS_GetCycleFigures", lib_->getCycleFigures(&cycle))) return kExitFailure;
  std::vector<DeviceDiagnosis> devices;
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    devices.push_back(diagnoseDevice(static_cast<uint32_t>(d)));
  }
  std::vector<std::string> errors;
  // Drains the master's error list until a pop fails or returns empty text, reusing one buffer for
  // every entry.
  for (char text[ORVXS_TEXT_SIZE] = {}; lib_->popErrorText(text) == 0 && text[0] != '\0';) {
    errors.emplace_back(text);
  }
  if (inv.json) {
    printDiagnosisJson(cycle, devices, errors);
  } else {
    printDiagnosisText(cycle, devices, errors);
  }
  // diag succeeds even when devices show errors. Only a failed task start or cycle-figure read
  // makes it fail.
  return kExitOk;
}

void Tool::printDiagnosisJson(const OrvxsCycleFigures& cycle,
                              const std::vector<DeviceDiagnosis>& devices,
                              const std::vector<std::string>& errors) {
  Json json;
  json.beginObject().key("cycle").beginObject();
  json.field("workingCounter", cycle.lastWorkingCounter);
  json.field("expectedWorkingCounter", cycle.expectedWorkingCounter);
  json.field("shortCycles", cycle.shortCycles).field("busFault", cycle.busFault);
  json.field("running", cycle.running).endObject().key("devices").beginArray();
  for (const DeviceDiagnosis& d : devices) {
    json.beginObject().field("position", d.device).field("name", d.name);
    json.field("link", d.link).field("losses", d.losses);
    json.field("workingCounterShare", d.workingCounterShare);
    if (d.countersRead) {
      const ErrorCounters& c = d.counters;
      portArray(json, "invalidFrames", c.invalidFrames);
      portArray(json, "rxErrors", c.rxErrors);
      portArray(json, "forwardedErrors", c.forwarded);
      portArray(json, "lostLinks", c.lostLinks);
      json.field("processingUnitErrors", c.processingUnit).field("pdiErrors", c.pdi);
    }
    json.endObject();
  }
  json.endArray().key("errors").beginArray();
  for (const std::string& line : errors) json.value(line);
  out_ << json.endArray().endObject().text() << '\n';
}

void Tool::printDiagnosisText(const OrvxsCycleFigures& cycle,
                              const std::vector<DeviceDiagnosis>& devices,
                              const std::vector<std::string>& errors) {
  out_ << "adapter " << session_.adapter << " (" << session_.description << "): working counter "
       << cycle.lastWorkingCounter << " of " << cycle.expectedWorkingCounter << ", "
       << cycle.shortCycles << " short cycles in a row" << (cycle.busFault ? ", bus fault" : "")
       << '\n';
  Table table({{"pos", Align::Right},
               {"name"},
               {"link"},
               {"losses", Align::Right},
               {"wkc", Align::Right},
               {"invalid p0/1/2/3"},
               {"rx errors"},
               {"forwarded"},
               {"lost links"},
               {"PU", Align::Right},
               {"PDI", Align::Right}});
  for (const DeviceDiagnosis& d : devices) {
    const ErrorCounters& c = d.counters;
    std::vector<std::string> row{std::to_string(d.device), d.name, d.link, std::to_string(d.losses),
                                 std::to_string(d.workingCounterShare)};
    if (d.countersRead) {
      row.insert(row.end(),
                 {perPort(c.invalidFrames), perPort(c.rxErrors), perPort(c.forwarded),
                  perPort(c.lostLinks), std::to_string(c.processingUnit), std::to_string(c.pdi)});
    } else {
      // Six "-" placeholders give unread rows the same 11 columns as the header (5 fixed plus 6
      // counter columns).
      row.insert(row.end(), 6, "-");
    }
    table.addRow(row);
  }
  table.print(out_);
  // The error list is always printed, with an explicit "empty" when the master reported nothing.
  out_ << (errors.empty() ? "error list: empty\n" : "error list:\n");
  for (const std::string& line : errors) out_ << "  " << line << '\n';
}

}  // namespace orvx::cli
