// Raw process-data access for programs: sizes, whole output and input parts, and single objects
// at a byte offset in one device's data.
#include "Orvxlib.h"
#include "api/process_image.h"
#include "api/return_codes.h"
#include "master/byte_order.h"

using namespace orvx;

namespace {

// Object sizes are given in bits; anything but 32 and 16 is one byte.
size_t objectWidth(uint8_t bits) {
  return bits == 32 ? 4 : bits == 16 ? 2 : 1;
}

uint32_t readLittleEndian(const uint8_t* at, size_t width) {
  return width == 4 ? readLe32(at) : width == 2 ? readLe16(at) : at[0];
}

void writeLittleEndian(uint8_t* at, size_t width, uint32_t value) {
  if (width == 4) {
    writeLe32(at, value);
  } else if (width == 2) {
    writeLe16(at, static_cast<uint16_t>(value));
  } else {
    at[0] = static_cast<uint8_t>(value);
  }
}

// Checks shared by the object functions; on success `at` is the object's first byte.
int16_t locateObject(uint32_t device, uint8_t offset, size_t width, bool outputs, uint8_t*& at) {
  MasterInstance& master = masterInstance();
  if (device >= libraryDeviceCount(master.context)) return status(ReturnCode::DeviceOutOfRange);
  const ImageSpan span = outputs ? deviceOutputs(master, device) : deviceInputs(master, device);
  if (!span.holds(offset, width)) return status(ReturnCode::ChannelOutOfRange);
  at = span.data + offset;
  return status(ReturnCode::Ok);
}

int16_t getObject(uint32_t device, uint8_t offset, uint8_t bits, uint32_t* value, bool outputs) {
  if (value == nullptr) return status(ReturnCode::InvalidArgument);
  const size_t width = objectWidth(bits);
  uint8_t* at = nullptr;
  const int16_t located = locateObject(device, offset, width, outputs, at);
  if (located != status(ReturnCode::Ok)) return located;
  // Outside OP or after a short cycle the value is left as the caller had it.
  if (checkImageAccess(masterContext(), libraryState()) != ImageGate::Open) {
    return status(ReturnCode::Ok);
  }
  const ImageAccess access(libraryState());
  *value = readLittleEndian(at, width);
  return status(ReturnCode::Ok);
}

}  // namespace

extern "C" ORVX_API int16_t ORVX_GetPDOSize(uint32_t device, int32_t* inputBytes,
                                            int32_t* outputBytes) {
  if (inputBytes == nullptr || outputBytes == nullptr) return status(ReturnCode::InvalidArgument);
  if (device >= libraryDeviceCount()) return status(ReturnCode::DeviceOutOfRange);
  const SlaveRecord& slave = slaveOfDevice(masterContext(), device);
  *inputBytes = static_cast<int32_t>(slave.inputBytes);
  *outputBytes = static_cast<int32_t>(slave.outputBytes);
  return status(ReturnCode::Ok);
}

extern "C" ORVX_API int16_t ORVX_GetRxPDOData(uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return status(ReturnCode::InvalidArgument);
  const ImageAccess access(libraryState());
  copyOutputsOut(masterInstance(), buffer, length);
  return status(ReturnCode::Ok);
}

extern "C" ORVX_API int16_t ORVX_GetTxPDOData(uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return status(ReturnCode::InvalidArgument);
  const ImageAccess access(libraryState());
  copyInputsOut(masterInstance(), buffer, length);
  return status(ReturnCode::Ok);
}

extern "C" ORVX_API int16_t ORVX_SetRxPDOData(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return status(ReturnCode::InvalidArgument);
  if (const int16_t closed = gateResult(checkImageAccess(masterContext(), libraryState()));
      closed >= 0) {
    return closed;
  }
  const ImageAccess access(libraryState());
  copyOutputsIn(masterInstance(), data, length);
  return status(ReturnCode::Ok);
}

extern "C" ORVX_API int16_t ORVX_GetRxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                                uint32_t* value) {
  return getObject(device, offset, bits, value, true);
}

extern "C" ORVX_API int16_t ORVX_GetTxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                                uint32_t* value) {
  return getObject(device, offset, bits, value, false);
}

extern "C" ORVX_API int16_t ORVX_SetRxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                                uint32_t value) {
  const size_t width = objectWidth(bits);
  uint8_t* at = nullptr;
  const int16_t located = locateObject(device, offset, width, true, at);
  if (located != status(ReturnCode::Ok)) return located;
  if (checkImageAccess(masterContext(), libraryState()) != ImageGate::Open) {
    return status(ReturnCode::Ok);
  }
  const ImageAccess access(libraryState());
  writeLittleEndian(at, width, value);
  return status(ReturnCode::Ok);
}
