// The EEPROM functions: word reads and writes, image backup and restore.
#include <array>

#include "api/eeprom_access.h"
#include "api/image_file.h"
#include "api/library_api.h"

namespace orvx {
namespace {

// ORVX_ReadEEP keeps the results programs rely on: a bad device number or count reads nothing
// and reports success.
int16_t readResult(ReturnCode code) {
  // A null buffer is caught in readEep before this mapping, so it still reports InvalidArgument.
  return code == ReturnCode::DeviceOutOfRange || code == ReturnCode::InvalidArgument
             ? status(ReturnCode::Ok)
             : status(code);
}

}  // namespace

int16_t readEep(Library& library, uint16_t device, uint16_t byteCount, uint8_t* buffer) {
  if (buffer == nullptr) return status(ReturnCode::InvalidArgument);
  return readResult(readEeprom(library, device, byteCount, buffer));
}

int16_t writeEep(Library& library, uint16_t device, uint16_t byteCount, const uint16_t* buffer) {
  if (buffer == nullptr || byteCount > kMaxEepromReadBytes) {
    return status(ReturnCode::InvalidArgument);
  }
  // The byte count is rounded up to whole words, so 5 bytes write 3 words. The buffer is read as
  // 16-bit words, and writing starts at word 0.
  const std::span<const uint16_t> words(buffer, (byteCount + 1u) / 2);
  return status(writeEepromRecorded(library, device, 0, words));
}

int16_t getEepFailedWord(Library& library, uint16_t device, int32_t* wordAddress) {
  if (wordAddress == nullptr) return status(ReturnCode::InvalidArgument);
  // The entry is read without the device lock. It stays -1 until a write to this device has
  // failed, and it is reset to -1 after a successful one.
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  *wordAddress = library.eepromFirmware.failedWord[device].load();
  return status(ReturnCode::Ok);
}

int16_t backupBin(Library& library, uint16_t device, const char* path) {
  if (path == nullptr) return status(ReturnCode::InvalidArgument);
  std::array<uint8_t, kEepromImageBytes> image{};
  // Read first: a failed read must not replace a good backup.
  const ReturnCode read = readEeprom(library, device, kEepromImageBytes, image.data());
  if (read != ReturnCode::Ok) return status(read);
  // The file is written only after a full, successful read of the image.
  if (!writeWholeFile(path, image)) return status(ReturnCode::ImageFileWriteFailed);
  return status(ReturnCode::Ok);
}

int16_t recoverBin(Library& library, uint16_t device, const char* path) {
  if (path == nullptr) return status(ReturnCode::InvalidArgument);
  // The range is checked before the file is opened, so a bad device number never touches the file.
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  std::array<uint8_t, kEepromImageBytes> bytes{};
  if (!readFilePadded(path, bytes)) return status(ReturnCode::ImageFileReadFailed);
  std::array<uint16_t, kEepromImageBytes / 2> words{};
  for (size_t n = 0; n < words.size(); ++n) {
    // The file holds the image little-endian: bytes 0x34, 0x12 become word 0x1234. All 1024 words
    // are then written from word 0 and verified.
    words[n] = static_cast<uint16_t>(bytes[2 * n] | bytes[2 * n + 1] << 8);
  }
  return status(writeEepromRecorded(library, device, 0, words));
}

}  // namespace orvx
