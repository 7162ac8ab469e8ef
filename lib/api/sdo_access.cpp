/*
 * Carries out typed CoE SDO transfers for the library. The readSdo and writeSdo functions check
 * the device number, turn it into a slave number (device + 1) and go through uploadValue or
 * downloadValue. Those two send through the replaceable library.sdo transport and finish with
 * sdoStatus. sdoStatus reads the master's shared error ring, so it must run straight after the
 * transfer it judges, before another transfer can leave records there. Values of every size travel
 * in a 4-byte little-endian buffer.
 */
#include "api/sdo_access.h"

#include "api/library.h"
#include "api/return_codes.h"
#include "master/byte_order.h"
#include "master/coe_sdo.h"

namespace orvx {
namespace {

// Device 0 is sent to slave 1. The reply is narrowed to Value only after the transfer, and `value`
// is written whatever the status.
template <class Value>
int16_t readByDevice(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                     Value& value, int32_t* abortCode) {
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  uint32_t raw = 0;
  const int16_t result = uploadValue(library, static_cast<uint16_t>(device + 1), index, subIndex,
                                     sizeof(Value), raw, abortCode);
  // Because the buffer starts zeroed, a failed upload leaves `value` at 0 rather than leaving it
  // unchanged.
  value = static_cast<Value>(raw);
  return result;
}

template <class Value>
int16_t writeByDevice(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                      Value value, int32_t* abortCode) {
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  return downloadValue(library, static_cast<uint16_t>(device + 1), index, subIndex, sizeof(Value),
                       value, abortCode);
}

}  // namespace

// Wraps the master's sdoRead and sdoWrite in the same std::function slots that a test transport
// fills, so callers cannot tell the two apart.
SdoTransport masterSdoTransport() {
  return SdoTransport{sdoRead, sdoWrite};
}

// Pops at most one record. An abort or a packet error gives 63 even when the working counter was
// positive. A record of any other type is consumed and lost, and the result then depends on the
// working counter alone.
int16_t sdoStatus(ErrorRing& errors, int workingCounter, int32_t* abortCode) {
  ErrorRecord record;
  if (errors.errorFlag() && errors.popError(record)) {
    if (record.type == ErrorType::SdoError) {
      if (abortCode != nullptr) *abortCode = record.abortCode;
      return status(ReturnCode::MailboxTransferError);
    }
    if (record.type == ErrorType::PacketError) {
      if (abortCode != nullptr) *abortCode = record.errorCode;
      return status(ReturnCode::MailboxTransferError);
    }
  }
  // A working counter of 0 or below means no slave handled the mailbox exchange.
  return workingCounter > 0 ? status(ReturnCode::Ok) : status(ReturnCode::NoMailboxResponse);
}

int16_t uploadValue(Library& library, uint16_t slave, uint16_t index, uint8_t subIndex, int size,
                    uint32_t& value, int32_t* abortCode) {
  MasterContext& context = library.master.context;
  // Zeroed so that a short upload reads cleanly. For a 2-byte reply of bytes 34 12, readLe32
  // yields 0x00001234.
  uint8_t buffer[4] = {};
  // The transport may update `delivered` with the size actually received. Here that count is not
  // used, and only the buffer contents matter.
  int delivered = size;
  const int workingCounter = library.sdo.read(context, slave, index, subIndex, false, delivered,
                                              buffer, kSdoUploadTimeout);
  value = readLe32(buffer);
  return sdoStatus(context.errors, workingCounter, abortCode);
}

int16_t downloadValue(Library& library, uint16_t slave, uint16_t index, uint8_t subIndex, int size,
                      uint32_t value, int32_t* abortCode) {
  MasterContext& context = library.master.context;
  uint8_t data[4];
  // Only the first `size` bytes are sent. For size 2 and value 0x1234, the bytes 34 12 go out and
  // the upper two bytes are ignored.
  writeLe32(data, value);
  const int workingCounter =
      library.sdo.write(context, slave, index, subIndex, false, size, data, kSdoDownloadTimeout);
  return sdoStatus(context.errors, workingCounter, abortCode);
}

int16_t readSdo8(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                 uint8_t& value, int32_t* abortCode) {
  return readByDevice(library, device, index, subIndex, value, abortCode);
}
int16_t readSdo16(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                  uint16_t& value, int32_t* abortCode) {
  return readByDevice(library, device, index, subIndex, value, abortCode);
}
int16_t readSdo32(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                  uint32_t& value, int32_t* abortCode) {
  return readByDevice(library, device, index, subIndex, value, abortCode);
}
int16_t writeSdo8(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                  uint8_t value, int32_t* abortCode) {
  return writeByDevice(library, device, index, subIndex, value, abortCode);
}
int16_t writeSdo16(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   uint16_t value, int32_t* abortCode) {
  return writeByDevice(library, device, index, subIndex, value, abortCode);
}
int16_t writeSdo32(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   uint32_t value, int32_t* abortCode) {
  return writeByDevice(library, device, index, subIndex, value, abortCode);
}

}  // namespace orvx
