// The commands that read and write single values: CoE objects and the modules' digital and
// analog channels.
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <bitset>
#include <sstream>

namespace orvx::cli {
namespace {

// Markers ORVX_ReadAIH leaves in the code (real codes are -32768 to 32767): the state checks cut
// the read short, or the device is not an analog input module.
constexpr int32_t kAiNoCycle = 0xFFFF;
constexpr int32_t kAiNotAnalog = 0xEFFF;

// Cycles an output is left to reach the device before the task is stopped: the next tick sends
// it, one more covers a tick that was exchanging while it was written.
constexpr uint32_t kOutputSettleCycles = 3;

// The packet error code the library hands on when an uploaded object does not fit.
constexpr uint32_t kPacketBufferTooSmall = 3;

// How long a written output is kept before the task stops: --hold, or a few cycles.
uint32_t holdTimeMs(const Invocation& inv) {
  return inv.holdMs != 0 ? inv.holdMs : kOutputSettleCycles * inv.periodMs;
}

std::string portValue(uint8_t value) {
  std::ostringstream text;
  text << hex(value, 2) << " (" << std::bitset<8>(value) << ")";
  return text.str();
}

std::string objectName(const Invocation& inv) {
  return hex(inv.index, 4) + ":" + hex(inv.subIndex, 2);
}

// The value as `size` bytes: hex with two digits per byte, and unsigned decimal.
std::string sizedValue(int32_t value, int16_t size) {
  uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
  uint32_t bits = static_cast<uint32_t>(value) & mask;
  return hex(bits, size * 2) + " (" + std::to_string(bits) + ")";
}

}  // namespace

// The object an SDO command names: by number, or looked up by name in the dictionary.
bool Tool::sdoTarget(const Invocation& inv, Invocation& target) {
  target = inv;
  return inv.objectName.empty() || resolveObjectName(inv, target.index, target.subIndex);
}

void Tool::reportAbort(const char* function, int16_t code, int32_t abort) {
  const auto abortCode = static_cast<uint32_t>(abort);
  err_ << "orvx: " << function << " failed: " << describeCode(code);
  // The library hands on the master's 16-bit packet error codes where no abort came; the one
  // a read meets is an object larger than the buffer.
  if (abortCode == kPacketBufferTooSmall) {
    err_ << ": the object is larger than --size bytes\n";
    return;
  }
  err_ << ", abort code " << hex(abortCode, 8) << " (" << codeText(ORVXS_SDO_ABORT_CODE, abortCode)
       << ")\n";
}

void Tool::printSdoJson(const Invocation& target, std::string_view access, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value) &
                        (target.size == 4 ? 0xFFFFFFFFu : (1u << (target.size * 8)) - 1);
  Json json;
  json.beginObject().field("device", target.device).field("access", access);
  json.field("index", target.index).field("subIndex", target.subIndex).field("size", target.size);
  if (!target.objectName.empty()) json.field("name", target.objectName);
  out_ << json.field("value", bits).field("hex", hex(bits, target.size * 2)).endObject().text()
       << '\n';
}

int Tool::sdoRead(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  Invocation target;
  if (!sdoTarget(inv, target)) return kExitFailure;
  int32_t value = 0, abort = 0;
  int16_t code = lib_->getSdoObject(static_cast<uint16_t>(target.device), target.index,
                                    target.subIndex, target.size, &value, &abort);
  if (code == ORVX_MailboxTransferError) {
    reportAbort("ORVX_GetSdoObject", code, abort);
    return kExitFailure;
  }
  if (!check("ORVX_GetSdoObject", code)) return kExitFailure;
  if (inv.json) {
    printSdoJson(target, "read", value);
  } else {
    out_ << objectName(target) << " = " << sizedValue(value, target.size) << '\n';
  }
  return kExitOk;
}

int Tool::sdoWrite(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  Invocation target;
  if (!sdoTarget(inv, target)) return kExitFailure;
  int32_t abort = 0;
  int16_t code = lib_->setSdoObject(static_cast<uint16_t>(target.device), target.index,
                                    target.subIndex, target.size, target.value, &abort);
  if (code == ORVX_MailboxTransferError) {
    reportAbort("ORVX_SetSdoObject", code, abort);
    return kExitFailure;
  }
  if (!check("ORVX_SetSdoObject", code)) return kExitFailure;
  if (inv.json) {
    printSdoJson(target, "write", target.value);
  } else {
    out_ << objectName(target) << " <- " << sizedValue(target.value, target.size) << '\n';
  }
  return kExitOk;
}

int Tool::digitalIn(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord r;
  if (!deviceRecord(inv.device, r) || !startCyclic(inv)) return kExitFailure;
  uint8_t value = 0;
  if (!check("ORVX_ReadDI", lib_->readDi(inv.device, inv.channel, &value))) return kExitFailure;
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("port", inv.channel);
    out_ << json.field("value", value).endObject().text() << '\n';
  } else {
    out_ << "port " << inv.channel << " = " << portValue(value) << '\n';
  }
  return kExitOk;
}

int Tool::digitalOut(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord r;
  if (!deviceRecord(inv.device, r) || !startCyclic(inv)) return kExitFailure;
  if (!check("ORVX_WriteDO", lib_->writeDo(inv.device, inv.channel, inv.output))) {
    return kExitFailure;
  }
  waitMs(holdTimeMs(inv));
  uint8_t value = 0;
  if (inv.readBack && !check("ORVX_ReadDI", lib_->readDi(inv.device, inv.channel, &value))) {
    return kExitFailure;
  }
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("port", inv.channel);
    json.field("written", inv.output);
    if (inv.readBack) json.field("readBack", value);
    out_ << json.endObject().text() << '\n';
    return kExitOk;
  }
  out_ << "port " << inv.channel << " <- " << hex(inv.output, 2) << '\n';
  if (inv.readBack) out_ << "input port " << inv.channel << " = " << portValue(value) << '\n';
  return kExitOk;
}

int Tool::analogIn(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord r;
  if (!deviceRecord(inv.device, r) || !startCyclic(inv)) return kExitFailure;
  Json json;
  json.beginObject().field("device", inv.device).key("channels").beginArray();
  for (uint32_t i = 0; i < inv.count; ++i) {
    auto channel = static_cast<uint16_t>(inv.channel + i);
    int32_t code = 0;
    if (!check("ORVX_ReadAIH", lib_->readAih(inv.device, channel, &code))) return kExitFailure;
    if (code == kAiNotAnalog) {
      err_ << "orvx: device " << inv.device << " has no analog inputs ORVX_ReadAIH can read "
           << "(it left the marker 0xEFFF)\n";
      return kExitFailure;
    }
    if (code == kAiNoCycle) {
      err_ << "orvx: ORVX_ReadAIH read nothing: the last cycle was incomplete "
           << "(it left the marker 0xFFFF)\n";
      return kExitFailure;
    }
    json.beginObject().field("channel", channel).field("code", code).endObject();
    if (!inv.json) {
      out_ << "channel " << channel << " = " << code << " (" << hex(static_cast<uint16_t>(code), 4)
           << ")\n";
    }
  }
  if (inv.json) out_ << json.endArray().endObject().text() << '\n';
  return kExitOk;
}

int Tool::analogOut(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord r;
  if (!deviceRecord(inv.device, r) || !startCyclic(inv)) return kExitFailure;
  bool voltage = inv.aoKind == AoKind::Voltage;
  auto write = voltage ? lib_->writeAoVoltageH : lib_->writeAoCurrentH;
  if (!check(voltage ? "ORVX_WriteAOVoltageH" : "ORVX_WriteAOCurrentH",
             write(inv.device, inv.channel, inv.range, inv.code))) {
    return kExitFailure;
  }
  waitMs(holdTimeMs(inv));
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("channel", inv.channel);
    json.field("code", inv.code).field("kind", voltage ? "voltage" : "current");
    out_ << json.field("range", inv.range).endObject().text() << '\n';
    return kExitOk;
  }
  out_ << "channel " << inv.channel << " <- " << hex(inv.code, 4) << " ("
       << (voltage ? "voltage" : "current") << ", range " << inv.range << ")\n";
  return kExitOk;
}

}  // namespace orvx::cli
