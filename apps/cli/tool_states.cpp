// The segment's health: states (which devices are not where they were asked to be, and why) and
// diag (working counters, the controllers' error counters and the master's error list).
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <array>
#include <cstring>

namespace orvx::cli {
namespace {

using Align = Table::Align;

constexpr uint16_t kStateMask = 0x0F;
constexpr uint16_t kStateError = 0x10;
constexpr uint16_t kOpState = 8;
// Cycles the cyclic task runs before diag reads its figures, so that they describe a few cycles.
constexpr uint32_t kDiagCycles = 20;

// The controllers' error counters, registers 0x0300 to 0x0313.
constexpr uint16_t kErrorCounterRegisters = 0x0300;
constexpr uint16_t kErrorCounterLength = 0x14;

struct DeviceState {
  uint32_t device = 0;
  std::string name;
  int16_t readCode = 0;  // result of ORVXS_GetDeviceState
  uint16_t alStatus = 0;
  uint16_t alStatusCode = 0;
};

bool inState(const DeviceState& d, uint16_t requested) {
  return d.readCode == 0 && (d.alStatus & kStateMask) == requested && !(d.alStatus & kStateError);
}

// The port counters of one controller as registers 0x0300-0x0313 lay them out.
struct ErrorCounters {
  std::array<uint8_t, 4> invalidFrames{};  // 0x0300 + 2n
  std::array<uint8_t, 4> rxErrors{};       // 0x0301 + 2n
  std::array<uint8_t, 4> forwarded{};      // 0x0308 + n
  uint8_t processingUnit = 0;              // 0x030C
  uint8_t pdi = 0;                         // 0x030D
  std::array<uint8_t, 4> lostLinks{};      // 0x0310 + n
};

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

std::string perPort(const std::array<uint8_t, 4>& counts) {
  return std::to_string(counts[0]) + "/" + std::to_string(counts[1]) + "/" +
         std::to_string(counts[2]) + "/" + std::to_string(counts[3]);
}

Json& portArray(Json& json, std::string_view name, const std::array<uint8_t, 4>& counts) {
  json.key(name).beginArray();
  for (uint8_t count : counts) json.value(int64_t{count});
  return json.endArray();
}

}  // namespace

std::string Tool::codeText(int32_t kind, uint32_t code) {
  char text[ORVXS_TEXT_SIZE] = {};
  if (lib_->getCodeText(kind, code, text) != 0) return "no text";
  return std::string(text, strnlen(text, sizeof text));
}

int Tool::states(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  if (inv.state == kOpState) {
    // A device that stays out of OP makes the start fail: the list below says which and why.
    session_.taskStarted = true;
    const int16_t code = lib_->startDeviceOpTask(0, inv.periodMs, 100);
    if (code != 0 && code != ORVX_NotOperational && !check("ORVX_StartDeviceOpTask", code)) {
      return kExitFailure;
    }
  } else if (!check("ORVXS_RequestState", lib_->requestState(inv.state))) {
    return kExitFailure;
  }
  std::vector<DeviceState> devices;
  size_t missing = 0;
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    DeviceState state;
    state.device = static_cast<uint32_t>(d);
    state.name = deviceName(state.device);
    state.readCode = lib_->getDeviceState(state.device, &state.alStatus, &state.alStatusCode);
    if (!inState(state, inv.state)) ++missing;
    devices.push_back(state);
  }
  const std::string requested = alStateName(inv.state);
  if (inv.json) {
    Json json;
    json.beginObject().field("requested", requested).field("deviceCount", devices.size());
    json.field("notInState", missing).key("devices").beginArray();
    for (const DeviceState& d : devices) {
      json.beginObject().field("position", d.device).field("name", d.name);
      json.field("inState", int64_t{inState(d, inv.state)});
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
    return missing == 0 ? kExitOk : kExitFailure;
  }
  out_ << "adapter " << session_.adapter << " (" << session_.description << "): ";
  if (missing == 0) {
    out_ << "all " << devices.size() << (devices.size() == 1 ? " device" : " devices") << " in "
         << requested << '\n';
    return kExitOk;
  }
  out_ << missing << " of " << devices.size() << " devices not in " << requested << '\n';
  Table table({{"pos", Align::Right}, {"name"}, {"state"}, {"AL status code"}, {"why"}});
  for (const DeviceState& d : devices) {
    if (inState(d, inv.state)) continue;
    if (d.readCode != 0) {
      table.addRow(
          {std::to_string(d.device), d.name, "?", "", "no answer: " + describeCode(d.readCode)});
      continue;
    }
    table.addRow({std::to_string(d.device), d.name, alStateName(d.alStatus), hex(d.alStatusCode, 4),
                  codeText(ORVXS_AL_STATUS_CODE, d.alStatusCode)});
  }
  table.print(out_);
  return kExitFailure;
}

int Tool::diagnose(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  session_.taskStarted = true;
  const int16_t started = lib_->startDeviceOpTask(0, inv.periodMs, 100);
  if (started != 0 && started != ORVX_NotOperational && !check("ORVX_StartDeviceOpTask", started)) {
    return kExitFailure;
  }
  waitMs(kDiagCycles * inv.periodMs);
  OrvxsCycleFigures cycle{};
  if (!check("ORVXS_GetCycleFigures", lib_->getCycleFigures(&cycle))) return kExitFailure;
  Json json;
  json.beginObject().key("cycle").beginObject();
  json.field("workingCounter", cycle.lastWorkingCounter);
  json.field("expectedWorkingCounter", cycle.expectedWorkingCounter);
  json.field("shortCycles", cycle.shortCycles).field("busFault", cycle.busFault);
  json.field("running", cycle.running).endObject().key("devices").beginArray();
  Table table({{"pos", Align::Right},
               {"name"},
               {"link"},
               {"wkc", Align::Right},
               {"invalid p0/1/2/3"},
               {"rx errors"},
               {"forwarded"},
               {"lost links"},
               {"PU", Align::Right},
               {"PDI", Align::Right}});
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    const auto device = static_cast<uint32_t>(d);
    OrvxsLinkInfo link{};
    int32_t share = 0;
    std::array<uint8_t, kErrorCounterLength> bytes{};
    lib_->getDeviceLink(device, &link);
    lib_->getDeviceWorkingCounter(device, &share);
    const int16_t read =
        lib_->readRegister(device, kErrorCounterRegisters, kErrorCounterLength, bytes.data());
    const ErrorCounters c = countersOf(bytes);
    const std::string answer = link.lost ? "lost" : read != 0 ? "no answer" : "ok";
    json.beginObject().field("position", device).field("name", deviceName(device));
    json.field("link", answer).field("workingCounterShare", share);
    if (read == 0) {
      portArray(json, "invalidFrames", c.invalidFrames);
      portArray(json, "rxErrors", c.rxErrors);
      portArray(json, "forwardedErrors", c.forwarded);
      portArray(json, "lostLinks", c.lostLinks);
      json.field("processingUnitErrors", c.processingUnit).field("pdiErrors", c.pdi);
    }
    json.endObject();
    if (read != 0) {
      table.addRow({std::to_string(d), deviceName(device), answer, std::to_string(share), "-", "-",
                    "-", "-", "-", "-"});
      continue;
    }
    table.addRow({std::to_string(d), deviceName(device), answer, std::to_string(share),
                  perPort(c.invalidFrames), perPort(c.rxErrors), perPort(c.forwarded),
                  perPort(c.lostLinks), std::to_string(c.processingUnit), std::to_string(c.pdi)});
  }
  std::vector<std::string> errors;
  for (char text[ORVXS_TEXT_SIZE] = {}; lib_->popErrorText(text) == 0 && text[0] != '\0';) {
    errors.emplace_back(text);
  }
  json.endArray().key("errors").beginArray();
  for (const std::string& line : errors) json.value(line);
  if (inv.json) {
    out_ << json.endArray().endObject().text() << '\n';
    return kExitOk;
  }
  out_ << "adapter " << session_.adapter << " (" << session_.description << "): working counter "
       << cycle.lastWorkingCounter << " of " << cycle.expectedWorkingCounter << ", "
       << cycle.shortCycles << " short cycles in a row" << (cycle.busFault ? ", bus fault" : "")
       << '\n';
  table.print(out_);
  out_ << (errors.empty() ? "error list: empty\n" : "error list:\n");
  for (const std::string& line : errors) out_ << "  " << line << '\n';
  return kExitOk;
}

}  // namespace orvx::cli
