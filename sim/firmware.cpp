/*
 * Derives a version text from a firmware file's bytes and writes it into object 0x100A of a
 * device's dictionary. installFirmware joins the two for an ESC whose dictionary dictionaryOf
 * finds, and does nothing otherwise.
 */
#include "sim/firmware.h"

#include <algorithm>

#include "sim/foe.h"
#include "sim/mailbox_device.h"
#include "sim/object_dictionary.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

constexpr std::string_view kMarker = "VERSION=";
constexpr size_t kMaxVersionText = 20;  // the version texts the library hands out hold 20
constexpr uint16_t kSoftwareVersion = 0x100A;

bool printable(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

std::string firmwareVersion(const std::vector<uint8_t>& file) {
  const auto found = std::search(file.begin(), file.end(), kMarker.begin(), kMarker.end());
  std::string version;
  // Without the marker the loop starts at the end and yields nothing, so the CRC name is used.
  for (auto at = found == file.end() ? file.end() : found + kMarker.size();
       at != file.end() && printable(*at) && version.size() < kMaxVersionText; ++at) {
    version += static_cast<char>(*at);
  }
  if (!version.empty()) return version;
  // Drops the first two characters of hexText's output and keeps the eight hex digits.
  return "CRC-" + hexText(crc32(file), 8).substr(2);
}

void setSoftwareVersion(ObjectDictionary& dictionary, const std::string& version) {
  Object* object = dictionary.find(kSoftwareVersion);
  Entry* entry = object ? object->entry(0) : nullptr;
  if (!entry) return;
  // The entry's value is replaced with the raw characters, and its bit length follows them:
  // "V2.07" gives 40 bits.
  entry->value.assign(version.begin(), version.end());
  entry->bitLength = static_cast<uint16_t>(version.size() * 8);
}

void installFirmware(Esc& esc, const std::vector<uint8_t>& file) {
  if (ObjectDictionary* dictionary = dictionaryOf(esc)) {
    setSoftwareVersion(*dictionary, firmwareVersion(file));
  }
}

}  // namespace orvx::sim
