// CoE SDO transfers as the library makes them. Every transfer made for a library function ends
// by one status rule as 0 (Ok), 62 (NoMailboxResponse) or 63 (MailboxTransferError), and all of
// them go through the library's transport (Library::sdo), which tests may replace to watch and
// answer them.
//
// Threads: transfers run on the caller's thread (the supervision thread for hooks it reruns);
// a library's transport is replaced only while no transfer runs.
#pragma once

#include <cstdint>
#include <functional>

#include "master/master_context.h"

namespace orvx {

struct Library;

inline constexpr uint32_t kSdoUploadTimeout = 20000;     // single-value uploads, µs
inline constexpr uint32_t kSdoDownloadTimeout = 700000;  // downloads and long uploads, µs

struct SdoTransport {
  // As sdoRead / sdoWrite: the working counter (> 0 success), `size` updated on upload.
  std::function<int(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
                    bool completeAccess, int& size, void* buffer, uint32_t timeout)>
      read;
  std::function<int(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
                    bool completeAccess, int size, const void* data, uint32_t timeout)>
      write;
};

// The master's sdoRead and sdoWrite.
SdoTransport masterSdoTransport();

// The status rule, applied right after a transfer: when the error flag is set one record is
// popped; an SDO abort (type 0) or a packet error (type 3) gives 63 and, with `abortCode`, the
// 32-bit abort code or the 16-bit error code. A record of another type is dropped and does not
// count. Otherwise 0 for a working counter above 0, else 62.
int16_t sdoStatus(ErrorRing& errors, int workingCounter, int32_t* abortCode);

// One value of 1, 2 or 4 bytes (little-endian), no complete access, by slave number. The upload
// writes `value` (0 where nothing arrived) before the status is taken. Uploads wait 20 ms,
// downloads 700 ms.
int16_t uploadValue(Library& library, uint16_t slave, uint16_t index, uint8_t subIndex, int size,
                    uint32_t& value, int32_t* abortCode);
int16_t downloadValue(Library& library, uint16_t slave, uint16_t index, uint8_t subIndex, int size,
                      uint32_t value, int32_t* abortCode);

// The typed transfers the library's functions use, by device number (slave = device + 1). Each
// returns 0, 62 or 63 by the status rule, or 2 (DeviceOutOfRange) without a transfer for a device
// not below the device count. `abortCode`, when given, is written only for 63.
int16_t readSdo8(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                 uint8_t& value, int32_t* abortCode = nullptr);
int16_t readSdo16(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                  uint16_t& value, int32_t* abortCode = nullptr);
int16_t readSdo32(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                  uint32_t& value, int32_t* abortCode = nullptr);
int16_t writeSdo8(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                  uint8_t value, int32_t* abortCode = nullptr);
int16_t writeSdo16(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   uint16_t value, int32_t* abortCode = nullptr);
int16_t writeSdo32(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   uint32_t value, int32_t* abortCode = nullptr);

}  // namespace orvx
