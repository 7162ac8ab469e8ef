// Raw process-data access for programs: sizes, whole output and input parts, and single objects
// at a byte offset in one device's data.
#include "api/library_api.h"
#include "api/process_image.h"
#include "api/return_codes.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

// Object sizes are given in bits; anything but 32 and 16 is one byte.
size_t objectWidth(uint8_t bits) {
  return bits == 32 ? 4 : bits == 16 ? 2 : 1;
}

uint32_t readLittleEndian(const uint8_t* at, size_t width) {
  // Byte order is little-endian at every width; a 1-byte object is the byte itself, widened to 32
  // bits.
  return width == 4 ? readLe32(at) : width == 2 ? readLe16(at) : at[0];
}

void writeLittleEndian(uint8_t* at, size_t width, uint32_t value) {
  if (width == 4) {
    writeLe32(at, value);
  } else if (width == 2) {
    // Narrower widths keep only the low bits of value: 0x12345 written as 16 bits stores 0x2345.
    writeLe16(at, static_cast<uint16_t>(value));
  } else {
    at[0] = static_cast<uint8_t>(value);
  }
}

// Checks shared by the object functions; on success `at` is the object's first byte.
int16_t locateObject(Library& library, uint32_t device, uint8_t offset, size_t width, bool outputs,
                     uint8_t*& at) {
  MasterInstance& master = library.master;
  // The device is checked against the device count first, so an empty span below means the device
  // has no data in that part or its data lies outside the image.
  if (device >= libraryDeviceCount(master.context)) return status(ReturnCode::DeviceOutOfRange);
  const ImageSpan span = outputs ? deviceOutputs(master, device) : deviceInputs(master, device);
  // The whole object must fit: in a 6-byte span offset 4 with width 4 needs 8 and fails as
  // ChannelOutOfRange, while offset 2 fits. An empty span fails at every offset.
  if (!span.holds(offset, width)) return status(ReturnCode::ChannelOutOfRange);
  at = span.data + offset;
  return status(ReturnCode::Ok);
}

int16_t getObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits, uint32_t* value,
                  bool outputs) {
  // The order of checks is null value, device, offset, then gate; the first failure is returned.
  if (value == nullptr) return status(ReturnCode::InvalidArgument);
  const size_t width = objectWidth(bits);
  uint8_t* at = nullptr;
  const int16_t located = locateObject(library, device, offset, width, outputs, at);
  if (located != status(ReturnCode::Ok)) return located;
  // Outside OP or after a short cycle the value is left as the caller had it.
  if (checkImageAccess(library) != ImageGate::Open) return status(ReturnCode::Ok);
  // The gate is checked before the lock is taken; the lock then covers only the read of the one
  // value.
  const ImageAccess access(library);
  *value = readLittleEndian(at, width);
  return status(ReturnCode::Ok);
}

}  // namespace

int16_t getPdoSize(Library& library, uint32_t device, int32_t* inputBytes, int32_t* outputBytes) {
  if (inputBytes == nullptr || outputBytes == nullptr) return status(ReturnCode::InvalidArgument);
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  // The sizes come straight from the slave record, with neither the gate nor the lock.
  const SlaveRecord& slave = slaveOfDevice(library.master.context, device);
  *inputBytes = static_cast<int32_t>(slave.inputBytes);
  *outputBytes = static_cast<int32_t>(slave.outputBytes);
  return status(ReturnCode::Ok);
}

// Rx is the slaves' receive side, so this copies the output part; unlike setRxPdoData it makes no
// gate check and copies outside OP too.
int16_t getRxPdoData(Library& library, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return status(ReturnCode::InvalidArgument);
  const ImageAccess access(library);
  copyOutputsOut(library.master, buffer, length);
  return status(ReturnCode::Ok);
}

int16_t getTxPdoData(Library& library, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return status(ReturnCode::InvalidArgument);
  const ImageAccess access(library);
  copyInputsOut(library.master, buffer, length);
  return status(ReturnCode::Ok);
}

int16_t setRxPdoData(Library& library, const uint8_t* data, uint32_t length) {
  if (data == nullptr) return status(ReturnCode::InvalidArgument);
  // gateResult gives -1 only for an open gate; any other value, 0 after a short cycle or
  // NotOperational's code, is returned with nothing written.
  if (const int16_t closed = gateResult(checkImageAccess(library)); closed >= 0) return closed;
  const ImageAccess access(library);
  copyOutputsIn(library.master, data, length);
  return status(ReturnCode::Ok);
}

int16_t getRxPdoObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits,
                       uint32_t* value) {
  return getObject(library, device, offset, bits, value, true);
}

int16_t getTxPdoObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits,
                       uint32_t* value) {
  return getObject(library, device, offset, bits, value, false);
}

int16_t setRxPdoObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits,
                       uint32_t value) {
  const size_t width = objectWidth(bits);
  uint8_t* at = nullptr;
  const int16_t located = locateObject(library, device, offset, width, true, at);
  if (located != status(ReturnCode::Ok)) return located;
  // At either closed gate this returns Ok with nothing written, so outside OP it does not report
  // NotOperational as setRxPdoData does.
  if (checkImageAccess(library) != ImageGate::Open) return status(ReturnCode::Ok);
  const ImageAccess access(library);
  writeLittleEndian(at, width, value);
  return status(ReturnCode::Ok);
}

}  // namespace orvx
