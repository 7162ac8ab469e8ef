// The service tools' texts that are made rather than fixed: the entries of their lists, the
// default backup file, the firmware path rule, the updater's caption, and the messages that
// carry a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_version.h"

namespace orvx::tools {

// The adapter list's entry "i-description" and the module list's entry "n name".
std::string adapterEntry(size_t adapter, const std::string& description);
std::string moduleEntry(size_t module, const std::string& name);

// The backup file of a module when the file box is empty: the program's folder, the module's
// vendor ID in decimal and ".bin" (".../7428668.bin" for vendor ID 0x00715A3C).
std::string defaultBackupPath(const std::string& programFolder, uint32_t vendorId);

// Whether `path` names a firmware file (".efw", in any case), which an EEPROM backup must never
// be written over.
bool isFirmwareFile(const std::string& path);

// A firmware path of this many characters or more is refused.
inline constexpr size_t kFirmwarePathLimit = 256;

// `message` with the status appended in decimal, without a separator ("Write EEPROM Error!12").
std::string withStatus(const std::string& message, int status);

// The line that follows a failure's message when the code alone would not tell the technician
// what happened to the module or the file: the EEPROM and image-file codes 66 to 69. `path` is
// the image file, `failedWord` the first EEPROM word that did not take (-1: not known). Empty
// for every other code.
std::string failureDetail(int status, const std::string& path, int32_t failedWord);

// The updater's first caption: "ORVX Firmware Updater" followed directly by its version and
// release month in parentheses ("ORVX Firmware Updater(V1.0,2026/Dec)"); the name alone when
// the program carries no version.
std::string updaterCaption(const std::optional<FileVersion>& version);

// The message after a confirmed update to `firmware`, the module's new firmware version.
std::string firmwareUpdatedMessage(const std::string& firmware);

}  // namespace orvx::tools
