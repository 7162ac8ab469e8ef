// Digital and analog I/O of the maker's modules as raw values in the process image. Device,
// port and channel numbers that lie outside what the device has give 55 (ChannelOutOfRange)
// before anything is touched.
#include "api/io_layout.h"
#include "api/library_api.h"
#include "api/process_image.h"
#include "api/return_codes.h"
#include "api/sdo_access.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

// Written first, so a call that stops at the state checks leaves this value behind; readAiH and
// readAiScanH overwrite it once the checks pass.
constexpr int32_t kNotReadMarker = 0xFFFF;    // the read was cut short by the state checks
constexpr int32_t kNotAnalogMarker = 0xEFFF;  // the device has no analog inputs
constexpr uint8_t kRangeSubIndex = 9;

bool isDevice(Library& library, uint32_t device) {
  return device < libraryDeviceCount(library);
}

// A negative gate result means the image may be used and the caller goes on; zero or more is the
// status to return at once.
int16_t checkState(Library& library) {
  return gateResult(checkImageAccess(library));
}

// Brings the channel's output range object up to date; failures do not stop the write.
void updateRange(Library& library, uint32_t device, uint16_t rangeObject, uint16_t range) {
  // Device n is slave n + 1. If the upload fails, current stays 0, so only a nonzero range is then
  // downloaded. For example, range 3 against a stored 3 sends nothing, and against a stored 1
  // sends one download.
  const auto slave = static_cast<uint16_t>(device + 1);
  uint32_t current = 0;
  uploadValue(library, slave, rangeObject, kRangeSubIndex, 4, current, nullptr);
  if (current != range)
    downloadValue(library, slave, rangeObject, kRangeSubIndex, 4, range, nullptr);
}

int16_t writeAnalogOutput(Library& library, uint32_t device, uint16_t channel, uint16_t range,
                          uint16_t code, bool current) {
  if (!isDevice(library, device)) return status(ReturnCode::ChannelOutOfRange);
  const DeviceRecord& record = library.devices.records[device];
  const uint16_t channels = current ? record.aoCurrentCount : record.aoVoltageCount;
  if (channels == 0) return status(ReturnCode::NoSuchChannels);
  if (channel >= channels) return status(ReturnCode::ChannelOutOfRange);
  const AnalogOutputLayout layout = analogOutputLayout(record.productCode, current);
  const ImageSpan outputs = deviceOutputs(library.master, device);
  // The span must hold the whole code. For example, stride 4 and channel 2 need bytes 8 and 9;
  // stride 0 and channel 3 need byte 3.
  if (!outputs.holds(layout.codeOffset(channel), layout.codeWidth())) {
    return status(ReturnCode::ChannelOutOfRange);
  }
  // The range checks come before the state check, so a bad channel gives 55 even when the image
  // may not be used.
  if (const int16_t result = checkState(library); result >= 0) return result;
  // The SDO transfer to the range object runs before the ImageAccess below is taken.
  if (layout.rangeObject != 0) updateRange(library, device, layout.rangeObjectOf(channel), range);
  const ImageAccess access(library);
  storeAnalogOutput(layout, outputs, channel, code);
  return status(ReturnCode::Ok);
}

}  // namespace

// `value` is written only when the call returns 0.
int16_t readDi(Library& library, uint32_t device, uint16_t port, uint8_t* value) {
  if (value == nullptr) return status(ReturnCode::InvalidArgument);
  if (!isDevice(library, device)) return status(ReturnCode::ChannelOutOfRange);
  const DeviceRecord& record = library.devices.records[device];
  const ImageSpan inputs = deviceInputs(library.master, device);
  if (!inputPortExists(record, inputs, port)) return status(ReturnCode::ChannelOutOfRange);
  if (const int16_t result = checkState(library); result >= 0) return result;
  const ImageAccess access(library);
  *value = readDigitalPort(record, inputs, port);
  return status(ReturnCode::Ok);
}

int16_t writeDo(Library& library, uint32_t device, uint16_t port, uint8_t value) {
  if (!isDevice(library, device)) return status(ReturnCode::ChannelOutOfRange);
  const DeviceRecord& record = library.devices.records[device];
  const ImageSpan outputs = deviceOutputs(library.master, device);
  if (!outputPortExists(record, outputs, port)) return status(ReturnCode::ChannelOutOfRange);
  if (const int16_t result = checkState(library); result >= 0) return result;
  const ImageAccess access(library);
  writeDigitalPort(record, outputs, port, value);
  return status(ReturnCode::Ok);
}

// On a device that is not an analog input module, the call returns 0 with 0xEFFF in `code`. On an
// analog input module, the cast sign-extends the word, so a raw 0xFFF0 reads as -16.
int16_t readAiH(Library& library, uint32_t device, uint16_t channel, int32_t* code) {
  if (code == nullptr) return status(ReturnCode::InvalidArgument);
  *code = kNotReadMarker;
  if (!isDevice(library, device)) return status(ReturnCode::ChannelOutOfRange);
  const bool analog = isAnalogInputModule(library.devices.records[device].productCode);
  const ImageSpan inputs = deviceInputs(library.master, device);
  const size_t at = analogInputCodeOffset(channel);
  if (analog && !inputs.holds(at, 2)) return status(ReturnCode::ChannelOutOfRange);
  if (const int16_t result = checkState(library); result >= 0) return result;
  *code = kNotAnalogMarker;
  const ImageAccess access(library);
  if (analog) *code = static_cast<int16_t>(readLe16(inputs.data + at));
  return status(ReturnCode::Ok);
}

// `codes` needs room for at least one entry and for `count` entries on an analog input module.
// Only codes[0] carries the markers; the other entries stay untouched unless the read runs.
int16_t readAiScanH(Library& library, uint32_t device, uint16_t count, int32_t* codes) {
  if (codes == nullptr) return status(ReturnCode::InvalidArgument);
  codes[0] = kNotReadMarker;
  if (!isDevice(library, device)) return status(ReturnCode::ChannelOutOfRange);
  const bool analog = isAnalogInputModule(library.devices.records[device].productCode);
  const ImageSpan inputs = deviceInputs(library.master, device);
  // Offsets grow with the channel, so checking the last one covers all of them. For example, count
  // 3 checks offset 10 and needs 12 bytes. With count 0 nothing is checked or read.
  if (analog && count > 0 && !inputs.holds(analogInputCodeOffset(count - 1u), 2)) {
    return status(ReturnCode::ChannelOutOfRange);
  }
  if (const int16_t result = checkState(library); result >= 0) return result;
  codes[0] = kNotAnalogMarker;
  const ImageAccess access(library);
  if (!analog) return status(ReturnCode::Ok);
  for (uint16_t i = 0; i < count; ++i) codes[i] = readLe16(inputs.data + analogInputCodeOffset(i));
  return status(ReturnCode::Ok);
}

// Voltage and current outputs share one path; only the channel count and the layout row differ.
int16_t writeAoVoltageH(Library& library, uint32_t device, uint16_t channel, uint16_t range,
                        uint16_t code) {
  return writeAnalogOutput(library, device, channel, range, code, false);
}

int16_t writeAoCurrentH(Library& library, uint32_t device, uint16_t channel, uint16_t range,
                        uint16_t code) {
  return writeAnalogOutput(library, device, channel, range, code, true);
}

}  // namespace orvx
