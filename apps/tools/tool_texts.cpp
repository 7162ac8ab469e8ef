/*
 * Assembles the tools' variable texts from plain values, with no state kept. failureDetail picks
 * its wording from the library's status codes. updaterCaption appends the build's release-month
 * macro.
 */
#include "tool_texts.h"

#include <Orvxlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace orvx::tools {

std::string adapterEntry(size_t adapter, const std::string& description) {
  return std::to_string(adapter) + "-" + description;
}

std::string moduleEntry(size_t module, const std::string& name) {
  return std::to_string(module) + " " + name;
}

std::string defaultBackupPath(const std::string& programFolder, uint32_t vendorId) {
  return programFolder + "/" + std::to_string(vendorId) + ".bin";
}

bool isFirmwareFile(const std::string& path) {
  constexpr std::string_view kExtension = ".efw";
  // A path shorter than ".efw" cannot end with it, and this check keeps path.end() - 4 inside the
  // string.
  if (path.size() < kExtension.size()) return false;
  // Only the path's characters are lower-cased, so "A.EFW" and "a.Efw" both match the lower-case
  // extension.
  return std::equal(
      kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string withStatus(const std::string& message, int status) {
  return message + std::to_string(status);
}

std::string failureDetail(int status, const std::string& path, int32_t failedWord) {
  switch (status) {
    case ORVX_EepromReadFailed:
      return "EEPROM access fail, the module did not answer";
    case ORVX_EepromWriteFailed: {
      if (failedWord < 0) return "EEPROM data not taken, the EEPROM may hold part of the new data";
      // 16 characters hold "0x", up to eight hex digits and the NUL. Word 0x3F prints as "0x003F".
      char word[16];
      std::snprintf(word, sizeof word, "0x%04X", static_cast<unsigned>(failedWord));
      return std::string("EEPROM word ") + word +
             " not taken, the EEPROM may hold part of the new data";
    }
    case ORVX_ImageFileWriteFailed:
      return "BIN file can not be created: " + path;
    case ORVX_ImageFileReadFailed:
      return "BIN file can not be read: " + path + ", the EEPROM is not changed";
    default:
      return {};
  }
}

std::string updaterCaption(const std::optional<FileVersion>& version) {
  std::string caption = "ORVX Firmware Updater";
  if (!version) return caption;
  // The version parts are written in decimal without padding, so minor 5 reads "V1.5" and minor 10
  // reads "V1.10".
  return caption + "(V" + std::to_string(version->major) + "." + std::to_string(version->minor) +
         "," + ORVX_TOOLS_RELEASE_MONTH + ")";
}

std::string firmwareUpdatedMessage(const std::string& firmware) {
  // The version follows "Ver" directly: "1.2" gives "Firmware Update to Ver1.2!!Power cycle
  // required...".
  return "Firmware Update to Ver" + firmware +
         "!!Power cycle required and restart program to take effect for newest firmware";
}

}  // namespace orvx::tools
