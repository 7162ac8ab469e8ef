#include "api/sdo_access.h"

#include "api/master_instance.h"
#include "api/return_codes.h"
#include "master/byte_order.h"
#include "master/coe_sdo.h"

namespace orvx {
namespace {

SdoTransport masterTransport() {
  return SdoTransport{sdoRead, sdoWrite};
}

SdoTransport& currentTransport() {
  static SdoTransport transport = masterTransport();
  return transport;
}

template <class Value>
int16_t readByDevice(uint16_t device, uint16_t index, uint8_t subIndex, Value& value,
                     int32_t* abortCode) {
  if (device >= libraryDeviceCount()) return status(ReturnCode::DeviceOutOfRange);
  uint32_t raw = 0;
  const int16_t result = uploadValue(masterContext(), static_cast<uint16_t>(device + 1), index,
                                     subIndex, sizeof(Value), raw, abortCode);
  value = static_cast<Value>(raw);
  return result;
}

template <class Value>
int16_t writeByDevice(uint16_t device, uint16_t index, uint8_t subIndex, Value value,
                      int32_t* abortCode) {
  if (device >= libraryDeviceCount()) return status(ReturnCode::DeviceOutOfRange);
  return downloadValue(masterContext(), static_cast<uint16_t>(device + 1), index, subIndex,
                       sizeof(Value), value, abortCode);
}

}  // namespace

const SdoTransport& sdoTransport() {
  return currentTransport();
}

void setSdoTransport(SdoTransport transport) {
  currentTransport() = transport.read && transport.write ? std::move(transport) : masterTransport();
}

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
  return workingCounter > 0 ? status(ReturnCode::Ok) : status(ReturnCode::NoMailboxResponse);
}

int16_t uploadValue(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
                    int size, uint32_t& value, int32_t* abortCode) {
  uint8_t buffer[4] = {};
  int delivered = size;
  const int workingCounter = sdoTransport().read(context, slave, index, subIndex, false, delivered,
                                                 buffer, kSdoUploadTimeout);
  value = readLe32(buffer);
  return sdoStatus(context.errors, workingCounter, abortCode);
}

int16_t downloadValue(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
                      int size, uint32_t value, int32_t* abortCode) {
  uint8_t data[4];
  writeLe32(data, value);
  const int workingCounter =
      sdoTransport().write(context, slave, index, subIndex, false, size, data, kSdoDownloadTimeout);
  return sdoStatus(context.errors, workingCounter, abortCode);
}

int16_t readSdo8(uint16_t device, uint16_t index, uint8_t subIndex, uint8_t& value) {
  return readByDevice(device, index, subIndex, value, nullptr);
}
int16_t readSdo16(uint16_t device, uint16_t index, uint8_t subIndex, uint16_t& value) {
  return readByDevice(device, index, subIndex, value, nullptr);
}
int16_t readSdo16WithAbort(uint16_t device, uint16_t index, uint8_t subIndex, uint16_t& value,
                           int32_t& abortCode) {
  return readByDevice(device, index, subIndex, value, &abortCode);
}
int16_t readSdo32(uint16_t device, uint16_t index, uint8_t subIndex, uint32_t& value) {
  return readByDevice(device, index, subIndex, value, nullptr);
}
int16_t readSdo32WithAbort(uint16_t device, uint16_t index, uint8_t subIndex, uint32_t& value,
                           int32_t& abortCode) {
  return readByDevice(device, index, subIndex, value, &abortCode);
}
int16_t writeSdo8(uint16_t device, uint16_t index, uint8_t subIndex, uint8_t value) {
  return writeByDevice(device, index, subIndex, value, nullptr);
}
int16_t writeSdo8WithAbort(uint16_t device, uint16_t index, uint8_t subIndex, uint8_t value,
                           int32_t& abortCode) {
  return writeByDevice(device, index, subIndex, value, &abortCode);
}
int16_t writeSdo16(uint16_t device, uint16_t index, uint8_t subIndex, uint16_t value) {
  return writeByDevice(device, index, subIndex, value, nullptr);
}
int16_t writeSdo16WithAbort(uint16_t device, uint16_t index, uint8_t subIndex, uint16_t value,
                            int32_t& abortCode) {
  return writeByDevice(device, index, subIndex, value, &abortCode);
}
int16_t writeSdo32(uint16_t device, uint16_t index, uint8_t subIndex, uint32_t value) {
  return writeByDevice(device, index, subIndex, value, nullptr);
}
int16_t writeSdo32WithAbort(uint16_t device, uint16_t index, uint8_t subIndex, uint32_t value,
                            int32_t& abortCode) {
  return writeByDevice(device, index, subIndex, value, &abortCode);
}

}  // namespace orvx
