// The commands on a device's own memories: its EEPROM (sii read, sii write), its device ID
// (alias) and its firmware (fw).
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <cstring>
#include <vector>

namespace orvx::cli {
namespace {

// Size in bytes of a whole EEPROM image. sii read asks readEep for exactly this many bytes, and
// every JSON result from reportImageFile gives this fixed number as "bytes" rather than a count
// returned by the library.
constexpr uint16_t kImageBytes = 2048;
// alias reads back only these bytes. The device ID is bytes 8 and 9 (word 4, low byte first), and
// the checksum is byte 14 (low byte of word 7).
constexpr uint16_t kConfigBytes = 16;  // words 0 to 7: the configuration area and its checksum
// Shortest gap between two redraws of the in-place progress line; a call with done >= total is
// always drawn. For callbacks at 0, 40 and 130 ms, the line is drawn at 0 (nothing drawn yet) and
// at 130 (130 - 0 >= 100), but not at 40.
constexpr int64_t kRedrawMs = 100;

// What a failure means for the user beyond the code's own text; "" when the code says it all.
std::string advice(const Invocation& inv, int16_t code) {
  // The same device prefix is reused by the messages below, so they read as "device 3 ...".
  const std::string device = "device " + std::to_string(inv.device);
  switch (code) {
    case ORVX_DeviceOutOfRange:
      return device + " is not on the segment the adapter reaches ('orvx scan' lists them)";
    case ORVX_AdapterOpenFailed:
      return "the adapter could not be opened (it needs root and an interface that is up)";
    case ORVX_FirmwareFileReadFailed:
      return "'" + inv.path + "' is not a readable file";
    case ORVX_BootStateNotReached:
      return device + " refused BOOT and was sent back to PRE-OP; it may not take firmware";
    case ORVX_FirmwareTransferFailed:
      return device + " broke the transfer off or stopped answering; it was sent back to " +
             "PRE-OP and can take the next update";
    case ORVX_DeviceIdOutOfRange:
      return "a device ID is 0 to 65535 (0xFFFF); nothing was written";
    case ORVX_EepromReadFailed:
      return "the EEPROM did not answer (busy or not acknowledged); no file was written";
    case ORVX_ImageFileWriteFailed:
      return "'" + inv.path + "' could not be written";
    case ORVX_ImageFileReadFailed:
      return "'" + inv.path + "' could not be read; the EEPROM was not touched";
    // Any code not listed gives an empty string, and explainFailure then prints no advice line.
    default:
      return {};
  }
}

// The result of an image file moved in or out: JSON, or `sentence` for people.
void reportImageFile(std::ostream& out, const Invocation& inv, const std::string& sentence) {
  // Both forms describe the same result. JSON carries device, file and the fixed image size; text
  // carries the caller's sentence after a "device N:" prefix.
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("file", inv.path);
    out << json.field("bytes", kImageBytes).endObject().text() << '\n';
  } else {
    out << "device " << inv.device << ": " << sentence << '\n';
  }
}

}  // namespace

// The word starts at -1 and the library's return code is ignored, so -1 comes back whenever the
// library leaves the word untouched; explainFailure treats any negative value as unknown.
int32_t Tool::failedWord(uint32_t device) {
  int32_t word = -1;
  lib_->getEepFailedWord(static_cast<uint16_t>(device), &word);
  return word;
}

// Writes up to three lines to err_: the failing function with the code's name and meaning, the
// failing EEPROM word for write failures, and the user advice from advice() when there is some.
void Tool::explainFailure(const Invocation& inv, const char* function, int16_t code) {
  err_ << "orvx: " << function << " failed: " << describeCode(code) << ": "
       << returnCodeMeaning(code) << '\n';
  // Only these two codes ask the library for a failing word; every other code skips straight to
  // the advice.
  const bool wordDidNotTake = code == ORVX_EepromWriteFailed || code == ORVX_DeviceIdWriteFailed;
  if (wordDidNotTake) {
    if (const int32_t word = failedWord(inv.device); word >= 0) {
      // The word is printed as four hex digits, so word 7 shows as 0007 under the formatting
      // helper's own prefix rules.
      err_ << "orvx:   EEPROM word " << hex(static_cast<uint32_t>(word), 4)
           << " did not take (the write failed or it read back differently)"
           << (code == ORVX_DeviceIdWriteFailed ? "; the old ID was put back" : "") << '\n';
    }
  }
  if (const std::string text = advice(inv, code); !text.empty()) err_ << "orvx:   " << text << '\n';
}

// With a path, the library writes the image to that file itself. Without one, the image is read
// into memory and printed as a JSON byte array or as a hex dump.
int Tool::siiRead(const Invocation& inv) {
  // A nonzero status from openSegment is returned unchanged as the exit status, and nothing is
  // read; every command here starts this way.
  if (int status = openSegment(inv)) return status;
  const auto device = static_cast<uint16_t>(inv.device);
  if (!inv.path.empty()) {
    if (int16_t code = lib_->backupBin(device, inv.path.c_str())) {
      explainFailure(inv, "ORVX_BackupBin", code);
      return kExitFailure;
    }
    reportImageFile(out_, inv,
                    std::to_string(kImageBytes) + " EEPROM bytes written to " + inv.path);
    return kExitOk;
  }
  // The buffer holds the whole image, zero-initialised, before readEep fills it.
  std::vector<uint8_t> image(kImageBytes);
  if (int16_t code = lib_->readEep(device, kImageBytes, image.data())) {
    explainFailure(inv, "ORVX_ReadEEP", code);
    return kExitFailure;
  }
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).key("bytes").beginArray();
    // Each byte is widened to int64_t so it is written through the integer value overload.
    for (uint8_t byte : image) json.value(int64_t{byte});
    out_ << json.endArray().endObject().text() << '\n';
  } else {
    out_ << hexDump(image);
  }
  return kExitOk;
}

int Tool::siiWrite(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  // One library call moves the whole file into the EEPROM. When it fails with
  // ORVX_EepromWriteFailed, explainFailure also names the word that did not take.
  if (int16_t code = lib_->recoverBin(static_cast<uint16_t>(inv.device), inv.path.c_str())) {
    explainFailure(inv, "ORVX_RecoverBin", code);
    return kExitFailure;
  }
  reportImageFile(out_, inv,
                  inv.path + " written to the EEPROM and read back (" +
                      std::to_string(kImageBytes) +
                      " bytes); the device loads it at its next power cycle");
  return kExitOk;
}

int Tool::alias(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  const auto device = static_cast<uint16_t>(inv.device);
  // The ID is set first, and the report below comes from reading the configuration area back. A
  // failure here returns before anything is read.
  if (int16_t code = lib_->setDeviceId(device, inv.deviceId)) {
    explainFailure(inv, "ORVX_SetDeviceID", code);
    return kExitFailure;
  }
  uint8_t area[kConfigBytes] = {};
  // A read-back failure after a successful set still ends with a failure exit, even though the ID
  // was already written.
  if (!check("ORVX_ReadEEP", lib_->readEep(device, kConfigBytes, area))) return kExitFailure;
  // Little-endian assembly: area[8] = 0x34 and area[9] = 0x12 give 0x1234 (4660). area[9] is
  // promoted to int before the shift, so no bits are lost.
  const uint16_t id = static_cast<uint16_t>(area[8] | area[9] << 8);
  const uint8_t checksum = area[14];
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("id", id);
    out_ << json.field("checksum", checksum).endObject().text() << '\n';
  } else {
    out_ << "device " << inv.device << ": device ID " << hex(id, 4) << " (" << id
         << ") in EEPROM word 4, checksum " << hex(checksum, 2)
         << " in word 7; the device takes the ID at its next power cycle\n";
  }
  return kExitOk;
}

// A static trampoline: the library takes a plain function pointer plus a context pointer, and
// firmware() passes this Tool as that context.
void Tool::onProgress(uint32_t done, uint32_t total, void* tool) {
  static_cast<Tool*>(tool)->showProgress(done, total);
}

// Rate is measured from the first callback, not from the start of the call. For example, done =
// 500 at 2000 ms after the first acknowledgement gives 250 per second. The rate is -1 while no
// time has passed.
void Tool::showProgress(uint32_t done, uint32_t total) {
  const int64_t now = env_.nowMs();
  // firstAckMs counts as unset while negative, so only the first callback after a reset records
  // it.
  if (progress_.firstAckMs < 0) progress_.firstAckMs = now;
  const int64_t elapsed = now - progress_.firstAckMs;
  const double rate = elapsed > 0 ? 1000.0 * done / static_cast<double>(elapsed) : -1.0;
  const bool complete = done >= total;
  if (env_.redrawProgress) {
    // Throttled updates are skipped, but the first draw and the completing call always go through.
    if (!complete && progress_.drawn && now - progress_.drawnMs < kRedrawMs) return;
    // The carriage return overwrites the same line. A flush is needed because no newline is
    // written.
    err_ << '\r' << progressLine(done, total, rate) << std::flush;
    progress_.drawnMs = now;
    progress_.drawn = true;
    return;
  }
  // Without redraw, one line is printed per new tenth of the total. For example, 250 of 1000 is
  // tenth 2. The product is computed in 64 bits so done * 10 cannot wrap, and a zero total counts
  // as complete (10).
  const int tenth = total == 0 ? 10 : static_cast<int>(uint64_t{done} * 10 / total);
  if (tenth == progress_.tenth) return;
  progress_.tenth = tenth;
  err_ << progressLine(done, total, rate) << '\n';
}

// Records the software version, closes the library, runs the download with a progress callback,
// then reports the elapsed time and the old version.
int Tool::firmware(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  char hardware[ORVX_VERSION_TEXT_SIZE] = {}, software[ORVX_VERSION_TEXT_SIZE] = {};
  // The version is asked for only when the device index lies within the scanned device count.
  // Otherwise, or if the query fails, before stays empty and prints as "unknown".
  const bool versionKnown = inv.device < static_cast<uint32_t>(session_.deviceCount) &&
                            lib_->getDeviceVersion(inv.device, hardware, software) == 0;
  std::string before = versionKnown ? std::string(software) : std::string();
  // Trailing spaces are trimmed. For an empty or all-space string, find_last_not_of returns npos
  // and npos + 1 wraps to 0, so the whole string is erased.
  before.erase(before.find_last_not_of(' ') + 1);
  // The download opens the adapter itself and leaves the library closed (or, after a failure,
  // the adapter open): it is closed once more at the end either way.
  lib_->close();
  // Resetting clears the tenth, drawn and first-acknowledgement state of any earlier run. startMs
  // is taken before the download, so the reported seconds include the time before the first
  // acknowledgement.
  progress_ = {};
  progress_.startMs = env_.nowMs();
  lib_->setFwProgressCallback(&Tool::onProgress, this);
  const int16_t code =
      lib_->fwUpdate(session_.adapter, static_cast<uint16_t>(inv.device), inv.path.c_str());
  // Unregistering straight after fwUpdate leaves the library with no pointer to this Tool once the
  // command returns.
  lib_->setFwProgressCallback(nullptr, nullptr);
  // Ends the carriage-return progress line so later messages start on a fresh line.
  if (progress_.drawn) err_ << '\n';
  if (code != 0) {
    explainFailure(inv, "ORVX_FWUpdate", code);
    return kExitFailure;
  }
  // Elapsed milliseconds since startMs, divided by 1000. For example, 12500 ms is reported as 12.5
  // s.
  const double seconds = static_cast<double>(env_.nowMs() - progress_.startMs) / 1000.0;
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("file", inv.path);
    json.field("seconds", seconds).field("versionBefore", before);
    out_ << json.endObject().text() << '\n';
  } else {
    out_ << "device " << inv.device << ": " << inv.path << " downloaded in " << seconds
         << " s (software version before: " << (before.empty() ? "unknown" : before)
         << "); the device runs the new firmware after its next power cycle\n";
  }
  return kExitOk;
}

}  // namespace orvx::cli
