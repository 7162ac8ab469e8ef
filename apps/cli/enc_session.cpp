/*
 * Runs one parsed encoder action against the library table and prints its result. run calls act,
 * which sends the six composite reads to their own readers and every other action by its Shape to
 * readSetting, writeSetting or command. Every library call goes through passed, which records the
 * failing function and code so that the handler stops at once. On success the collected name/value
 * Fields are printed in a style chosen by Shape and --json. On failure, explainEncoderCode turns
 * the code into a message on the error stream.
 */
#include "enc_session.h"

#include <string_view>

#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

namespace orvx::cli {
namespace {

// Product codes compared with the device record's code: the read paths branch on them, and
// isAbsolute treats the last two as absolute-encoder modules.
constexpr uint32_t kQm7119 = 0x00001bcf;
constexpr uint32_t kQm7204 = 0x00e10004;
constexpr uint32_t kQm7201 = 0x00e10001;
constexpr uint32_t kQm7202 = 0x00e10002;

// Chooses both the handler in act and the separator that print uses.
enum class Shape { Read, Write, Command };

// Anything not listed falls to Read, including the composite reads that act handles before
// consulting the shape.
Shape shapeOf(EncAction action) {
  switch (action) {
    case EncAction::SetCount:
    case EncAction::SetMode:
    case EncAction::LatchEnable:
    case EncAction::ExLatchEnable:
    case EncAction::CompareEquid:
    case EncAction::SetTrigger:
    case EncAction::SetEndIndex:
    case EncAction::SetEntry:
    case EncAction::SetAbsBits:
    case EncAction::SetAbsMode:
      return Shape::Write;
    case EncAction::ResetCount:
    case EncAction::LatchReset:
    case EncAction::ExLatchReset:
    case EncAction::CompareArray:
    case EncAction::CompareOff:
    case EncAction::AbsCheckReset:
      return Shape::Command;
    default:
      return Shape::Read;
  }
}

bool isAbsolute(uint32_t productCode) {
  return productCode == kQm7201 || productCode == kQm7202;
}

// Expands the ORVX_STATUS_CODES X-macro into one comparison per (name, value, meaning) entry. It
// returns an empty string when no entry matches.
std::string meaningOf(int16_t code) {
#define ORVX_CODE_MEANING(name, value, meaning) \
  if (code == (value)) return meaning;
  ORVX_STATUS_CODES(ORVX_CODE_MEANING)
#undef ORVX_CODE_MEANING
  return {};
}

// Adds advice for a few library codes, using the device number, channel and product code. Any
// other code gets an empty string, which explainEncoderCode then leaves out.
std::string hintFor(int16_t code, const Invocation& inv, uint32_t productCode) {
  const std::string device = "device " + std::to_string(inv.device);
  switch (code) {
    case 54:
      return device + " is not present, or is not an absolute encoder module (QM-7201, QM-7202)";
    case 55:
      return "channel " + std::to_string(inv.enc.channel) +
             " does not exist on this module (QM-7119: 0 to 2, QM-7204 and QM-7201: 0 and 1, "
             "QM-7202: 0 to 3)";
    case 56:
      return "a value is out of range (array compare entries are 0 to 511)";
    case 57:
      return "the cyclic task is not running (did the segment reach OP?)";
    case 58:
      return device + " (product code " + hex(productCode, 8) +
             ") is not a module this action serves: counts, modes and latches need a QM-7119 or "
             "QM-7204, presets, external latches and compare a QM-7204";
    case 59:
      return "the module did not acknowledge within " + std::to_string(ORVX_HANDSHAKE_TIMEOUT_MS) +
             " ms; the command was withdrawn and nothing is left pending: check that the module is "
             "in OP and repeat the command";
    case 61:
      return "the cyclic exchange reports a bus fault: check the cabling and that every slave "
             "is in OP";
    case 62:
      return "the module did not answer the SDO transfer";
    case 63:
      return "the module refused the transfer (SDO abort): the object or value may not be "
             "supported";
    default:
      return {};
  }
}

}  // namespace

// Builds "describeCode(code): meaning; hint", leaving out each of the last two parts when it is
// empty.
std::string explainEncoderCode(int16_t code, const Invocation& inv, uint32_t productCode) {
  std::string text = describeCode(code);
  if (const std::string meaning = meaningOf(code); !meaning.empty()) text += ": " + meaning;
  if (const std::string hint = hintFor(code, inv, productCode); !hint.empty()) {
    text += "; " + hint;
  }
  return text;
}

// Keeps references to lib, the streams and inv, so these must outlive the session. Device and
// channel are copied from inv.
EncSession::EncSession(const app::LibraryTable& lib, std::ostream& out, std::ostream& err,
                       const Invocation& inv, uint32_t productCode)
    : lib_(lib),
      out_(out),
      err_(err),
      inv_(inv),
      productCode_(productCode),
      device_(inv.device),
      channel_(inv.enc.channel) {}

// Prints only when every call passed. After a failure, fields gathered before it are dropped, and
// one line such as "orvx: enc 3 1 mode 5: ORVX_SetEncCountingMode failed: …" goes to err_.
int EncSession::run() {
  Fields fields;
  if (!act(fields)) {
    err_ << "orvx: enc " << device_ << ' ' << channel_ << ' ' << inv_.enc.words << ": "
         << failedFunction_ << " failed: " << explainEncoderCode(failedCode_, inv_, productCode_)
         << '\n';
    return kExitFailure;
  }
  print(fields);
  return kExitOk;
}

// Each caller stops at the first false, so the recorded function and code are those of the first
// failing call.
bool EncSession::passed(const char* function, int16_t code) {
  if (code == 0) return true;
  failedFunction_ = function;
  failedCode_ = code;
  return false;
}

// These six are Read-shaped, so they must be caught here. Otherwise they would reach readSetting,
// whose default case reads the absolute state.
bool EncSession::act(Fields& fields) {
  switch (inv_.enc.action) {
    case EncAction::Read:
      return readAll(fields);
    case EncAction::LatchRead:
      return readLatch(fields);
    case EncAction::ExLatchRead:
      return readExLatch(fields);
    case EncAction::CompareNext:
      return readNext(fields);
    case EncAction::AbsRead:
      return readAbsolute(fields);
    case EncAction::AbsCheck:
      return readCheck(fields);
    default:
      break;
  }
  switch (shapeOf(inv_.enc.action)) {
    case Shape::Read:
      return readSetting(fields);
    case Shape::Write:
      return writeSetting(fields);
    case Shape::Command:
      return command(fields);
  }
  // Reached only for a value outside the three Shape cases.
  return false;
}

// Absolute modules get only readAbsolute. Other modules get the counter and latch, and the kQm7204
// code also gets the external latch and next compare position. && stops at the first failure.
bool EncSession::readAll(Fields& fields) {
  if (isAbsolute(productCode_)) return readAbsolute(fields);
  if (!readCounter(fields) || !readLatch(fields)) return false;
  return productCode_ != kQm7204 || (readExLatch(fields) && readNext(fields));
}

bool EncSession::readCounter(Fields& fields) {
  int32_t count = 0;
  if (!passed("ORVX_GetEncCount", lib_.getEncCount(device_, channel_, &count))) return false;
  fields.emplace_back("count", count);
  return true;
}

bool EncSession::readLatch(Fields& fields) {
  int32_t latched = 0;
  if (!passed("ORVX_GetEncLatchCount", lib_.getEncLatchCount(device_, channel_, &latched))) {
    return false;
  }
  fields.emplace_back("latched", latched);
  // The latch enable flag and trigger count are read only for kQm7119.
  if (productCode_ != kQm7119) return true;
  int16_t enabled = 0, triggers = 0;
  if (!passed("ORVX_GetEnableEncLatch", lib_.getEnableEncLatch(device_, channel_, &enabled)) ||
      !passed("ORVX_GetEncLatchTriggerCount",
              lib_.getEncLatchTriggerCount(device_, channel_, &triggers))) {
    return false;
  }
  fields.emplace_back("latch_enabled", enabled);
  fields.emplace_back("latch_triggers", triggers);
  return true;
}

bool EncSession::readExLatch(Fields& fields) {
  int16_t enabled = 0;
  int32_t first = 0, second = 0;
  if (!passed("ORVX_GetEnableEncExLatch", lib_.getEnableEncExLatch(device_, channel_, &enabled)) ||
      !passed("ORVX_GetEncExLatchCount",
              lib_.getEncExLatchCount(device_, channel_, &first, &second))) {
    return false;
  }
  fields.emplace_back("external_latch_enabled", enabled);
  fields.emplace_back("external_latch_1", first);
  fields.emplace_back("external_latch_2", second);
  return true;
}

bool EncSession::readNext(Fields& fields) {
  int16_t valid = 0;
  int32_t position = 0;
  if (!passed("ORVX_GetEncNextComparePos",
              lib_.getEncNextComparePos(device_, channel_, &valid, &position))) {
    return false;
  }
  fields.emplace_back("next_compare_valid", valid);
  fields.emplace_back("next_compare", position);
  return true;
}

bool EncSession::readAbsolute(Fields& fields) {
  int16_t state = 0;
  int32_t first = 0, second = 0;
  if (!passed("ORVX_GetAbsEncState", lib_.getAbsEncState(device_, channel_, &state)) ||
      !passed("ORVX_GetAbsEncCount", lib_.getAbsEncCount(device_, channel_, &first, &second))) {
    return false;
  }
  fields.emplace_back("state", state);
  fields.emplace_back("first_count", first);
  fields.emplace_back("second_count", second);
  return readCheck(fields);
}

bool EncSession::readCheck(Fields& fields) {
  int32_t first = 0, second = 0;
  if (!passed("ORVX_GetAbsEncCheckCnt",
              lib_.getAbsEncCheckCnt(device_, channel_, &first, &second))) {
    return false;
  }
  // The counters are unsigned; the library hands them over in 32-bit signed words.
  fields.emplace_back("check_bit3_set", static_cast<uint32_t>(first));
  fields.emplace_back("check_bit2_clear", static_cast<uint32_t>(second));
  return true;
}

bool EncSession::readSetting(Fields& fields) {
  int16_t a = 0, b = 0;
  int32_t position = 0;
  // For GetEntry, values[0] is K, already limited to 0 to 511 by parsing. Other read actions carry
  // no values, so this falls back to 0 unused.
  const auto entry = static_cast<int32_t>(inv_.enc.values.empty() ? 0 : inv_.enc.values[0]);
  switch (inv_.enc.action) {
    case EncAction::GetMode:
      if (!passed("ORVX_GetEncCountingMode", lib_.getEncCountingMode(device_, channel_, &a))) {
        return false;
      }
      fields.emplace_back("counting_mode", a);
      return true;
    case EncAction::GetTrigger:
      if (!passed("ORVX_GetCmpTrigProperty", lib_.getCmpTrigProperty(device_, channel_, &a))) {
        return false;
      }
      // Shown as unsigned 16-bit, the same range that SetTrigger accepts, so a raw -1 prints as
      // 65535.
      fields.emplace_back("trigger_property", static_cast<uint16_t>(a));
      return true;
    case EncAction::GetEndIndex:
      if (!passed("ORVX_GetArrCmpEndIdx", lib_.getArrCmpEndIdx(device_, channel_, &a))) {
        return false;
      }
      fields.emplace_back("end_index", static_cast<uint16_t>(a));
      return true;
    case EncAction::GetEntry:
      if (!passed("ORVX_GetArrCmpPosTrigger",
                  lib_.getArrCmpPosTrigger(device_, channel_, entry, &position, &a))) {
        return false;
      }
      fields.emplace_back("entry", entry);
      fields.emplace_back("position", position);
      fields.emplace_back("trigger", a);
      return true;
    case EncAction::GetAbsBits:
      if (!passed("ORVX_GetAbsEncBits", lib_.getAbsEncBits(device_, channel_, &a, &b))) {
        return false;
      }
      fields.emplace_back("first_bits", a);
      fields.emplace_back("second_bits", b);
      return true;
    case EncAction::GetAbsMode:
      if (!passed("ORVX_GetAbsEncMode", lib_.getAbsEncMode(device_, channel_, &a))) return false;
      fields.emplace_back("mode", a);
      return true;
    // Of the Read-shaped actions not intercepted in act, only AbsState is not handled above.
    default:  // abs state
      if (!passed("ORVX_GetAbsEncState", lib_.getAbsEncState(device_, channel_, &a))) {
        return false;
      }
      fields.emplace_back("state", a);
      return true;
  }
}

// The indices rely on parseEncAction having produced each form's fixed count of values. Fields
// report the values sent, not values read back, and are recorded before the call. `at` narrows to
// int32_t and `word` to uint32_t; the parse ranges keep both lossless.
bool EncSession::writeSetting(Fields& fields) {
  const std::vector<int64_t>& v = inv_.enc.values;
  const auto at = [&](size_t i) { return static_cast<int32_t>(v[i]); };
  const auto word = [&](size_t i) { return static_cast<uint32_t>(v[i]); };
  switch (inv_.enc.action) {
    case EncAction::SetCount:
      fields.emplace_back("count", v[0]);
      return passed("ORVX_SetEncCount", lib_.setEncCount(device_, channel_, at(0)));
    case EncAction::SetMode:
      fields.emplace_back("counting_mode", v[0]);
      return passed("ORVX_SetEncCountingMode", lib_.setEncCountingMode(device_, channel_, word(0)));
    case EncAction::LatchEnable:
      fields.emplace_back("latch_enabled", v[0]);
      return passed("ORVX_SetEnableEncLatch",
                    lib_.setEnableEncLatch(device_, channel_, static_cast<uint8_t>(v[0])));
    case EncAction::ExLatchEnable:
      fields.emplace_back("external_latch_enabled", v[0]);
      return passed("ORVX_SetEnableEncExLatch",
                    lib_.setEnableEncExLatch(device_, channel_, static_cast<uint8_t>(v[0])));
    case EncAction::CompareEquid: {
      // CompareEquid has two or three values; without the third the flag is 0.
      const auto flag = static_cast<uint8_t>(v.size() > 2 ? v[2] : 0);
      fields = {{"start", v[0]}, {"interval", v[1]}, {"mode_flag", flag}};
      return passed("ORVX_EnableEncEquidCompare",
                    lib_.enableEncEquidCompare(device_, channel_, flag, at(0), at(1)));
    }
    case EncAction::SetTrigger:
      fields.emplace_back("trigger_property", v[0]);
      return passed("ORVX_SetCmpTrigProperty", lib_.setCmpTrigProperty(device_, channel_, word(0)));
    case EncAction::SetEndIndex:
      fields.emplace_back("end_index", v[0]);
      return passed("ORVX_SetArrCmpEndIdx", lib_.setArrCmpEndIdx(device_, channel_, word(0)));
    case EncAction::SetEntry:
      fields = {{"entry", v[0]}, {"position", v[1]}, {"trigger", v[2]}};
      return passed("ORVX_SetArrCmpPosTrigger",
                    lib_.setArrCmpPosTrigger(device_, channel_, at(0), at(1), word(2)));
    case EncAction::SetAbsBits:
      fields = {{"first_bits", v[0]}, {"second_bits", v[1]}};
      return passed("ORVX_SetAbsEncBits", lib_.setAbsEncBits(device_, channel_, word(0), word(1)));
    // Only SetAbsMode is left among the Write-shaped actions.
    default:  // abs mode VALUE
      fields.emplace_back("mode", v[0]);
      return passed("ORVX_SetAbsEncMode", lib_.setAbsEncMode(device_, channel_, word(0)));
  }
}

// Fills no fields, so print shows "done: ACTION", and JSON carries only device, channel and
// action.
bool EncSession::command(Fields&) {
  switch (inv_.enc.action) {
    case EncAction::ResetCount:
      return passed("ORVX_ResetEncCount", lib_.resetEncCount(device_, channel_));
    case EncAction::LatchReset:
      return passed("ORVX_ResetEncLatchCount", lib_.resetEncLatchCount(device_, channel_));
    case EncAction::ExLatchReset:
      return passed("ORVX_ResetEncExLatchCount", lib_.resetEncExLatchCount(device_, channel_));
    case EncAction::CompareArray:
      return passed("ORVX_EnableEncArrayCompare", lib_.enableEncArrayCompare(device_, channel_));
    case EncAction::CompareOff:
      return passed("ORVX_DisableEncCompare", lib_.disableEncCompare(device_, channel_));
    // Only AbsCheckReset is left among the Command-shaped actions.
    default:  // abs check reset
      return passed("ORVX_ResetAbsEncCheckCnt", lib_.resetAbsEncCheckCnt(device_, channel_));
  }
}

// JSON always starts with device, channel and the action as typed, then the fields in the order
// they were gathered. Text uses " <- " for writes and " = " for reads, so a write prints, for
// example, "count <- 100".
void EncSession::print(const Fields& fields) {
  const Shape shape = shapeOf(inv_.enc.action);
  if (inv_.json) {
    Json json;
    json.beginObject()
        .field("device", device_)
        .field("channel", channel_)
        .field("action", std::string_view(inv_.enc.words));
    for (const auto& [name, value] : fields) json.field(name, value);
    out_ << json.endObject().text() << '\n';
    return;
  }
  if (shape == Shape::Command) {
    out_ << "done: " << inv_.enc.words << '\n';
    return;
  }
  const char* sign = shape == Shape::Write ? " <- " : " = ";
  for (const auto& [name, value] : fields) out_ << name << sign << value << '\n';
}

// Order matters: open the segment, look up the device for its product code, start the cyclic task,
// then run. A nonzero openSegment status is returned unchanged.
int Tool::encoder(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  DeviceRecord record;
  if (!deviceRecord(inv.device, record) || !startCyclic(inv)) return kExitFailure;
  return EncSession(*lib_, out_, err_, inv, record.productCode).run();
}

}  // namespace orvx::cli
