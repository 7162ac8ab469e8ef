// Questions about the devices found by ORVX_Init: identity, name, ID lookup, the master's view of
// the segment, the power module's values and the versions a device reports over CoE.
#include <cstring>

#include "api/library_api.h"
#include "api/process_image.h"
#include "api/product_codes.h"
#include "api/return_codes.h"
#include "api/sdo_access.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

// Copied into the caller's buffer before the range check, so an out-of-range device leaves this
// text.
constexpr char kNoDeviceName[] = "None Device";
constexpr size_t kPaddedTextLength = 20;
constexpr uint16_t kHardwareVersionObject = 0x1009;
constexpr uint16_t kSoftwareVersionObject = 0x100A;

// 20 blanks and a terminator, the look of an empty name or version field.
void fillBlank(char* text) {
  // The caller's buffer must hold at least 21 bytes.
  std::memset(text, ' ', kPaddedTextLength);
  text[kPaddedTextLength] = '\0';
}

// Uploads a version text (at most 20 bytes, no terminator of its own) over the blanks.
int16_t uploadVersion(Library& library, uint32_t device, uint16_t object, char* text,
                      int32_t* abortCode) {
  MasterContext& context = library.master.context;
  // size offers the 20 bytes before the terminator as the room for the upload.
  int size = static_cast<int>(kPaddedTextLength);
  const int workingCounter = library.sdo.read(context, static_cast<uint16_t>(device + 1), object, 0,
                                              false, size, text, kSdoDownloadTimeout);
  // The status is derived from the working counter and the master's error ring, with abortCode
  // passed along.
  return sdoStatus(context.errors, workingCounter, abortCode);
}

float scaled(int16_t word, double fullScale) {
  // Maps the signed word linearly onto ±fullScale; example: 16384 with full scale 100 gives about
  // 50.0.
  return static_cast<float>(word / 32767.0 * fullScale);
}

}  // namespace

int16_t getDeviceInfo(Library& library, uint32_t device, DeviceRecord* record) {
  if (record == nullptr) return status(ReturnCode::InvalidArgument);
  // The pointer is checked first, so a null record reports InvalidArgument even for a bad device
  // number.
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  *record = library.devices.records[device];
  return status(ReturnCode::Ok);
}

int16_t getDeviceName(Library& library, uint32_t device, char* name) {
  if (name == nullptr) return status(ReturnCode::InvalidArgument);
  std::memcpy(name, kNoDeviceName, sizeof kNoDeviceName);
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  fillBlank(name);
  const char* own = slaveOfDevice(library.master.context, device).name;
  // The name is copied up to kMaxNameLength bytes and terminated right after, so a shorter name is
  // not blank-padded. The buffer must hold kMaxNameLength + 1 bytes as well as 21.
  const size_t length = strnlen(own, kMaxNameLength);
  std::memcpy(name, own, length);
  name[length] = '\0';
  return status(ReturnCode::Ok);
}

int16_t getDeviceNoById(Library& library, uint32_t* device, uint16_t id) {
  if (device == nullptr) return status(ReturnCode::InvalidArgument);
  // Devices are searched in order and the first matching station alias wins, so with duplicate IDs
  // the lower device number is returned.
  for (uint32_t candidate = 0; candidate < libraryDeviceCount(library); ++candidate) {
    if (library.devices.records[candidate].stationAlias == id) {
      *device = candidate;
      return status(ReturnCode::Ok);
    }
  }
  return status(ReturnCode::NoDevice);
}

int16_t getMasterState(Library& library, int32_t* responding, int32_t* respondingCount,
                       int32_t* segmentState, int32_t* workingCounter) {
  if (responding == nullptr || respondingCount == nullptr || segmentState == nullptr ||
      workingCounter == nullptr) {
    return status(ReturnCode::InvalidArgument);
  }
  // Returns NotInitialised until an initialisation has opened the chosen adapter.
  if (library.adapters.chosenRecord().open == 0) return status(ReturnCode::NotInitialised);
  MasterContext& context = library.master.context;
  int32_t present = 0;
  // Counts slaves 1 to slaveLimit as present unless lost; slaves[0] supplies the segment-wide
  // state.
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    if (!slaveLost(context.slaves[slave])) ++present;
  }
  *respondingCount = present;
  *responding = present != 0 ? 1 : 0;
  *segmentState = slaveState(context.slaves[0]);
  *workingCounter = library.cycle.lastWkc.load();
  return status(ReturnCode::Ok);
}

int16_t getDevicePowerInfo(Library& library, uint32_t device, float* voltage0, float* voltage1,
                           float* current) {
  if (voltage0 == nullptr || voltage1 == nullptr || current == nullptr) {
    return status(ReturnCode::InvalidArgument);
  }
  // An out-of-range device, or any product other than kQn4_05, returns Ok without touching the
  // three outputs.
  if (device >= libraryDeviceCount(library) ||
      library.devices.productCode[device] != product::kQn4_05) {
    return status(ReturnCode::Ok);
  }
  const ImageSpan inputs = deviceInputs(library.master, device);
  // Needs six input bytes: two little-endian signed voltage words, then one current word.
  if (!inputs.holds(0, 6)) return status(ReturnCode::Ok);
  // Outside OP or after a short cycle the caller's values stay as they were.
  if (checkImageAccess(library) != ImageGate::Open) return status(ReturnCode::Ok);
  const ImageAccess access(library);
  *voltage0 = scaled(static_cast<int16_t>(readLe16(inputs.data)), 100.0);
  *voltage1 = scaled(static_cast<int16_t>(readLe16(inputs.data + 2)), 100.0);
  *current = scaled(static_cast<int16_t>(readLe16(inputs.data + 4)), 10.0);
  return status(ReturnCode::Ok);
}

int16_t getDeviceVersion(Library& library, uint32_t device, char* hardware, char* software,
                         int32_t* abortCode) {
  if (hardware == nullptr || software == nullptr) return status(ReturnCode::InvalidArgument);
  fillBlank(hardware);
  fillBlank(software);
  if (abortCode != nullptr) *abortCode = 0;
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  // The software version is read only when the hardware read returns 0. The first failing status
  // is returned, and the software field then stays blank.
  if (const int16_t result =
          uploadVersion(library, device, kHardwareVersionObject, hardware, abortCode);
      result != 0) {
    return result;
  }
  return uploadVersion(library, device, kSoftwareVersionObject, software, abortCode);
}

}  // namespace orvx
