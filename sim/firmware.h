// Firmware of the segment's devices. A device takes the file that an FoE write delivered
// complete in BOOT as its new firmware at its next power-on; a write that broke off leaves the
// firmware it had. The new firmware shows in the software version, object 0x100A, which the
// file itself names by the segment's convention:
//
//   - the text after the first "VERSION=" in the file, up to the first byte that is not
//     printable ASCII (0x20-0x7E) or at most 20 characters ("VERSION=V2.07\n..." gives "V2.07");
//   - a file without that text (or with nothing after it) gives "CRC-" and the file's CRC-32 in
//     eight upper-case hex digits ("CRC-CBF43926"), so that every new file shows as a new version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::sim {

class Esc;
class ObjectDictionary;

// The software version a firmware file gives.
std::string firmwareVersion(const std::vector<uint8_t>& file);

// The device's software version object (0x100A) reads `version` from now on; nothing when the
// dictionary has no such object.
void setSoftwareVersion(ObjectDictionary& dictionary, const std::string& version);

// The device runs `file` from now on: its dictionary's software version becomes the file's.
void installFirmware(Esc& esc, const std::vector<uint8_t>& file);

}  // namespace orvx::sim
