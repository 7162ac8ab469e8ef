// The listing commands: adapters, scan, info, pdo and watch, as text or JSON.
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvx::cli {
namespace {

using Align = Table::Align;

// The power module QN4-05 reports its supply voltages and bus current in its inputs.
constexpr uint32_t kPowerModuleProductCode = 0x40f10005;

// Uses the singular only for exactly one: 1 gives "1 byte", 0 gives "0 bytes".
std::string byteCount(size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// NaN prints as "n/a", which is how power values the library left untouched show up. Otherwise the
// value gets two decimals and the unit, so 24.0f with "V" gives "24.00 V"; snprintf cuts anything
// longer than 31 characters.
std::string fixed2(float value, const char* unit) {
  if (std::isnan(value)) return "n/a";
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f %s", static_cast<double>(value), unit);
  return text;
}

}  // namespace

// Holds everything the info command shows, gathered once by gatherInfo so the text and JSON
// printers work from the same values.
struct Tool::DeviceInfo {
  uint32_t device = 0;
  DeviceRecord record{};
  std::string name;
  int32_t inputBytes = 0;
  int32_t outputBytes = 0;
  int16_t versionCode = 0;   // result of ORVX_GetDeviceVersion; texts are valid when 0
  int32_t versionAbort = 0;  // the slave's abort code when versionCode is 63
  // Space-trimmed version texts, shown only when versionCode is 0.
  std::string hardware, software;
  // Set from the product code; only then are the power values read and printed.
  bool powerModule = false;
  float power[3] = {NAN, NAN, NAN};  // left NaN where the library wrote nothing
};

// Adapter numbers are the positions in the list listAdapters returns, starting at 0.
int Tool::adapters(const Invocation& inv) {
  std::vector<std::string> descriptions;
  // A nonzero status from listAdapters is passed straight out as the exit status.
  if (int status = listAdapters(descriptions)) return status;
  if (inv.json) {
    Json json;
    json.beginObject().key("adapters").beginArray();
    for (size_t i = 0; i < descriptions.size(); ++i) {
      json.beginObject().field("number", i).field("description", descriptions[i]).endObject();
    }
    out_ << json.endArray().endObject().text() << '\n';
    return kExitOk;
  }
  Table table({{"adapter", Align::Right}, {"description"}});
  for (size_t i = 0; i < descriptions.size(); ++i) {
    table.addRow({std::to_string(i), descriptions[i]});
  }
  table.print(out_);
  return kExitOk;
}

// Reads the master state once, then the record, PDO sizes and name for each position from 0 to
// deviceCount - 1. Any failing call ends the scan with kExitFailure before anything is printed.
int Tool::scan(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  // Of these, state goes to both printers and respondingCount only to the JSON.
  int32_t responding = 0, respondingCount = 0, state = 0, wkc = 0;
  if (!check("ORVX_GetMasterState",
             lib_->getMasterState(&responding, &respondingCount, &state, &wkc))) {
    return kExitFailure;
  }
  std::vector<ScanRow> rows;
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    ScanRow row;
    row.device = static_cast<uint32_t>(d);
    if (!deviceRecord(row.device, row.record) ||
        !check("ORVX_GetPDOSize",
               lib_->getPdoSize(row.device, &row.inputBytes, &row.outputBytes))) {
      return kExitFailure;
    }
    row.name = deviceName(row.device);
    rows.push_back(row);
  }
  if (inv.json) {
    printScanJson(rows, state, respondingCount);
  } else {
    printScanText(rows, state);
  }
  return kExitOk;
}

// The header names the adapter, the device count (singular for one) and the segment state; the
// device ID column shows the record's station alias.
void Tool::printScanText(const std::vector<ScanRow>& rows, int32_t state) {
  out_ << "adapter " << session_.adapter << " (" << session_.description << "): " << rows.size()
       << (rows.size() == 1 ? " device" : " devices") << ", segment state " << alStateName(state)
       << '\n';
  Table table({{"pos", Align::Right},
               {"device ID", Align::Right},
               {"vendor"},
               {"product"},
               {"revision"},
               {"name"},
               {"in bytes", Align::Right},
               {"out bytes", Align::Right}});
  for (const ScanRow& row : rows) {
    const DeviceRecord& r = row.record;
    table.addRow({std::to_string(row.device), std::to_string(r.stationAlias), hex(r.vendorId, 8),
                  hex(r.productCode, 8), hex(r.revision, 8), row.name,
                  std::to_string(row.inputBytes), std::to_string(row.outputBytes)});
  }
  table.print(out_);
}

// responding is the respondingCount from ORVX_GetMasterState. The state is given both as its name
// and as the raw code.
void Tool::printScanJson(const std::vector<ScanRow>& rows, int32_t state, int32_t responding) {
  Json json;
  json.beginObject().key("adapter").beginObject();
  json.field("number", session_.adapter).field("description", session_.description).endObject();
  json.field("segmentState", alStateName(state)).field("segmentStateCode", state);
  json.field("respondingCount", responding).key("devices").beginArray();
  for (const ScanRow& row : rows) {
    const DeviceRecord& r = row.record;
    json.beginObject().field("position", row.device).field("deviceId", r.stationAlias);
    json.field("vendorId", r.vendorId).field("productCode", r.productCode);
    json.field("revision", r.revision).field("name", row.name);
    json.field("inputBytes", row.inputBytes).field("outputBytes", row.outputBytes).endObject();
  }
  out_ << json.endArray().endObject().text() << '\n';
}

// The record, name and PDO sizes must succeed or the command fails. The version query may fail:
// its code and abort are kept for the printers to report. Power values are read only for the power
// module, and only after the cyclic task is started.
bool Tool::gatherInfo(const Invocation& inv, DeviceInfo& info) {
  info.device = inv.device;
  if (!deviceRecord(inv.device, info.record)) return false;
  info.name = deviceName(inv.device);
  if (!check("ORVX_GetPDOSize",
             lib_->getPdoSize(inv.device, &info.inputBytes, &info.outputBytes))) {
    return false;
  }
  // Zeroed so that text the library does not write comes out as an empty string.
  char hardware[ORVX_VERSION_TEXT_SIZE] = {}, software[ORVX_VERSION_TEXT_SIZE] = {};
  info.versionCode =
      lib_->getDeviceVersionDetail(inv.device, hardware, software, &info.versionAbort);
  // Drops leading and trailing spaces. For "  1.2 ", first is 2 and the last non-space is 4, so
  // substr(2, 3) is "1.2"; an empty or all-space text becomes empty.
  auto trimmed = [](const char* text) {
    std::string s(text, strnlen(text, ORVX_VERSION_TEXT_SIZE));
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  info.hardware = trimmed(hardware);
  info.software = trimmed(software);
  info.powerModule = info.record.productCode == kPowerModuleProductCode;
  if (!info.powerModule) return true;
  // The power values are process data: they are current only while the cyclic task runs.
  if (!startCyclic(inv)) return false;
  // power[0] and power[1] are the two voltages and power[2] the bus current, as both printers
  // label them.
  return check("ORVX_GetDevicePowerInfo", lib_->getDevicePowerInfo(inv.device, &info.power[0],
                                                                   &info.power[1], &info.power[2]));
}

// Nothing reaches out_ unless every gatherInfo step that must succeed did.
int Tool::info(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceInfo data;
  if (!gatherInfo(inv, data)) return kExitFailure;
  if (inv.json) {
    printInfoJson(data);
  } else {
    printInfoText(data);
  }
  return kExitOk;
}

// Builds a two-column key/value table with empty headers. The bit counts and image offsets come
// from the device record, and the byte counts from ORVX_GetPDOSize.
void Tool::printInfoText(const DeviceInfo& info) {
  const DeviceRecord& r = info.record;
  Table table({{""}, {""}});
  table.addRow({"position", std::to_string(info.device)});
  table.addRow({"device ID", std::to_string(r.stationAlias)});
  table.addRow({"vendor ID", hex(r.vendorId, 8)});
  table.addRow({"product code", hex(r.productCode, 8)});
  table.addRow({"revision", hex(r.revision, 8)});
  table.addRow({"name", info.name});
  table.addRow({"outputs", std::to_string(r.outputBits) + " bits, " +
                               std::to_string(info.outputBytes) + " bytes, image offset " +
                               std::to_string(r.outputOffset)});
  table.addRow({"inputs", std::to_string(r.inputBits) + " bits, " +
                              std::to_string(info.inputBytes) + " bytes, image offset " +
                              std::to_string(r.inputOffset)});
  table.addRow({"channels",
                "DI " + std::to_string(r.diCount) + ", DO " + std::to_string(r.doCount) + ", AI " +
                    std::to_string(r.aiCount) + ", AO voltage " + std::to_string(r.aoVoltageCount) +
                    ", AO current " + std::to_string(r.aoCurrentCount) + ", counter " +
                    std::to_string(r.counterCount) + ", aux " + std::to_string(r.auxCount)});
  // Built for any nonzero versionCode. The abort code and its text are added only for a mailbox
  // transfer error, the only case whose abort is shown.
  std::string unavailable = "n/a: ORVX_GetDeviceVersion " + describeCode(info.versionCode);
  if (info.versionCode == ORVX_MailboxTransferError) {
    const auto abort = static_cast<uint32_t>(info.versionAbort);
    unavailable +=
        ", abort code " + hex(abort, 8) + " (" + codeText(ORVXS_SDO_ABORT_CODE, abort) + ")";
  }
  // Both rows show the same failure text when the version query failed.
  table.addRow({"hardware", info.versionCode ? unavailable : info.hardware});
  table.addRow({"software", info.versionCode ? unavailable : info.software});
  if (info.powerModule) {
    table.addRow({"power 0", fixed2(info.power[0], "V")});
    table.addRow({"power 1", fixed2(info.power[1], "V")});
    table.addRow({"bus current", fixed2(info.power[2], "A")});
  }
  table.print(out_);
}

// Mirrors printInfoText. versions holds either the two texts or the error fields, plus the abort
// fields for a mailbox transfer error. power is an object for the power module and null for any
// other device.
void Tool::printInfoJson(const DeviceInfo& info) {
  const DeviceRecord& r = info.record;
  Json json;
  json.beginObject().field("position", info.device).field("deviceId", r.stationAlias);
  json.field("vendorId", r.vendorId).field("productCode", r.productCode);
  json.field("revision", r.revision).field("name", info.name);
  json.field("outputBits", r.outputBits).field("inputBits", r.inputBits);
  json.field("outputOffset", r.outputOffset).field("inputOffset", r.inputOffset);
  json.field("outputBytes", info.outputBytes).field("inputBytes", info.inputBytes);
  json.key("channels").beginObject().field("di", r.diCount).field("do", r.doCount);
  json.field("ai", r.aiCount).field("aoVoltage", r.aoVoltageCount);
  json.field("aoCurrent", r.aoCurrentCount).field("counter", r.counterCount);
  json.field("aux", r.auxCount).endObject().key("versions").beginObject();
  if (info.versionCode) {
    json.field("error", info.versionCode).field("errorName", returnCodeName(info.versionCode));
    if (info.versionCode == ORVX_MailboxTransferError) {
      const auto abort = static_cast<uint32_t>(info.versionAbort);
      json.field("abortCode", abort).field("abortText", codeText(ORVXS_SDO_ABORT_CODE, abort));
    }
  } else {
    json.field("hardware", info.hardware).field("software", info.software);
  }
  json.endObject().key("power");
  if (info.powerModule) {
    json.beginObject().field("voltage0", double{info.power[0]});
    json.field("voltage1", double{info.power[1]}).field("current", double{info.power[2]});
    json.endObject();
  } else {
    json.null();
  }
  out_ << json.endObject().text() << '\n';
}

// Starts the cyclic task so the images are current, then reads the outputs image (false) and the
// inputs image (true); a failure on either prints nothing.
int Tool::pdo(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord r;
  if (!deviceRecord(inv.device, r) || !startCyclic(inv)) return kExitFailure;
  std::vector<uint8_t> outputs, inputs;
  if (!deviceImage(inv.device, false, outputs) || !deviceImage(inv.device, true, inputs)) {
    return kExitFailure;
  }
  if (inv.json) {
    Json json;
    json.beginObject().field("position", inv.device).key("outputs");
    byteArray(json, outputs).key("inputs");
    out_ << byteArray(json, inputs).endObject().text() << '\n';
    return kExitOk;
  }
  Table table({{""}, {""}, {""}});
  table.addRow({"outputs", byteCount(outputs.size()), hexBytes(outputs)});
  table.addRow({"inputs", byteCount(inputs.size()), hexBytes(inputs)});
  table.print(out_);
  return kExitOk;
}

// Samples the inputs image until count samples are taken, or without end when count is 0, and
// stops early once a stop is requested. The first sample is taken at once and later ones after
// intervalMs each; timestamps count from just after the cyclic task started.
int Tool::watch(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord r;
  if (!deviceRecord(inv.device, r) || !startCyclic(inv)) return kExitFailure;
  int64_t start = env_.nowMs();
  for (uint32_t sample = 0; inv.count == 0 || sample < inv.count; ++sample) {
    if (sample > 0) waitMs(inv.intervalMs);
    // Checked after the wait, so a stop that arrives during it prints no further sample.
    if (stopRequested()) break;
    std::vector<uint8_t> inputs;
    if (!deviceImage(inv.device, true, inputs)) return kExitFailure;
    int64_t elapsed = env_.nowMs() - start;
    if (inv.json) {
      Json json;
      json.beginObject().field("sample", sample).field("timeMs", elapsed);
      out_ << byteArray(json.key("inputs"), inputs).endObject().text() << '\n';
    } else {
      char stamp[32];
      // Right-aligns the elapsed time in eight columns: 1500 becomes "    1500 ms".
      std::snprintf(stamp, sizeof(stamp), "%8lld ms", static_cast<long long>(elapsed));
      // The two-space separator is left out when the image is empty, so the line holds only the
      // time.
      out_ << stamp << (inputs.empty() ? "" : "  ") << hexBytes(inputs) << '\n';
    }
    // Flushed after each sample so each line appears as it is taken, even when output is piped.
    out_.flush();
  }
  return kExitOk;
}

}  // namespace orvx::cli
