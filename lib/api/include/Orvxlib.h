/* Orvxlib: EtherCAT master and device library for the maker's I/O and motion modules and for
 * listed CiA 402 drives.
 *
 * Every function returns a 16-bit status (0 = success) and writes its results only through the
 * pointers the caller supplies; the caller owns every buffer. Functions are called from one
 * thread of the program.
 *
 * Status codes (name in parentheses):
 *   0 (Ok) success
 *   1 (VersionUnavailable) the library file carries no version information
 *   2 (DeviceOutOfRange) device number not below the number of slaves
 *   3 (AdapterOutOfRange) adapter number not below the adapter count
 *   4 (NoDevice) no slave found, no device has the given ID, or no slave answered
 *   5 (AdapterOpenFailed) opening the adapter (or adapter pair) failed
 *   6 (NoAdapter) no usable network adapter
 *   7 (ThreadStartFailed) the supervision thread could not be started
 *   9 (NotOperational) at least one slave is not in OP
 *  12 (DeviceIdWriteFailed) writing the device ID failed
 *  13 (DeviceIdOutOfRange) device ID above 0xFFFF
 *  14 (NoSuchChannels) the device has no channels of the requested kind
 *  15 (FirmwareFileReadFailed) the firmware file could not be read
 *  51 (NotInitialised) no successful ORVX_Init on the chosen adapter
 *  54 (DeviceNotPresent) device number not below the adapter's device count
 *  55 (ChannelOutOfRange) channel, port, axis or comparator number out of range
 *  56 (InvalidArgument) an argument is not one of the accepted values (also a null pointer)
 *  57 (TaskNotRunning) cyclic operation is not running
 *  58 (WrongDeviceKind) the device does not support the function
 *  61 (BusFault) the cyclic exchange reported a bus fault
 *  62 (NoMailboxResponse) the mailbox transfer got no answer
 *  63 (MailboxTransferError) the slave aborted the transfer or answered with a mailbox error
 *  64 (BootStateNotReached) the slave did not reach BOOT for the firmware download
 *  65 (FirmwareTransferFailed) the firmware file transfer failed
 *  Motion codes, negative in 16 bits:
 *  -255 0xFF01 (LoadDefaultInProgress)   -201 0xFF37 (AxisStateRejected)
 *  -114 0xFF8E (InvalidHomingMode)       -113 0xFF8F (ZeroMotionArgument)
 *  -112 0xFF90 (LoadDefaultNoReadback)   -111 0xFF91 (LoadDefaultCounterStuck)
 *  -110 0xFF92 (LoadDefaultModuleFailed) -109 0xFF93 (LoadDefaultNoOp)
 *  -108 0xFF94 (LoadDefaultNoPreOp)      -107 0xFF95 (AxisOutOfRange)
 *  -105 0xFF97 (MicroStepOutOfRange)     -104 0xFF98 (AxisInError)
 *  -103 0xFF99 (AxisFault)               -102 0xFF9A (AxisNotReady)
 *  -101 0xFF9B (AxisBusy)
 */
#ifndef ORVXLIB_H
#define ORVXLIB_H

#include <stdint.h>

#if defined(__GNUC__)
#define ORVX_API __attribute__((visibility("default")))
#else
#define ORVX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the adapter description buffer the caller hands to ORVX_GetAdapterInfo. */
#define ORVX_ADAPTER_DESCRIPTION_SIZE 128

/* One device as ORVX_GetDeviceInfo returns it: 40 bytes, little-endian, no padding. */
typedef struct DeviceRecord {
  uint16_t reserved;       /* always 0 */
  uint16_t stationAlias;   /* the device ID */
  uint32_t vendorId;       /* SII vendor ID */
  uint32_t productCode;    /* SII product code */
  uint32_t revision;       /* SII revision number */
  uint16_t outputBits;     /* output size in bits */
  uint16_t inputBits;      /* input size in bits */
  uint16_t outputOffset;   /* byte offset of the outputs in the output image */
  uint16_t inputOffset;    /* byte offset of the inputs in the input image */
  uint16_t diCount;        /* digital inputs */
  uint16_t doCount;        /* digital outputs */
  uint16_t aiCount;        /* analog inputs */
  uint16_t spareCount;     /* always 0 */
  uint16_t aoVoltageCount; /* voltage analog outputs */
  uint16_t aoCurrentCount; /* current analog outputs */
  uint16_t counterCount;   /* counter channels */
  uint16_t auxCount;       /* auxiliary channels */
} DeviceRecord;

/* Lists the adapters and numbers them: writes their count and, when adapterNo < count, the
 * description of that adapter (at most 127 characters and a NUL); reads ./DriveInfo.csv if no
 * drive list is loaded yet. Returns 0, 6 no adapter (count not written), 56 null pointer. */
ORVX_API int16_t ORVX_GetAdapterInfo(int16_t* count, uint16_t adapterNo, char* description);

/* Names the adapter that closes a redundant ring at the next ORVX_Init. Returns 0, 3 adapter
 * number not below the adapter count. */
ORVX_API int16_t ORVX_SetRedundantAdapter(uint16_t adapterNo);

/* Writes the library file's version as major*1000000 + minor*10000 + build*100 + revision.
 * Returns 0, 1 no version information (version not written), 56 null pointer. */
ORVX_API int16_t ORVX_GetDllVer(int32_t* version);

/* Waits the given number of microseconds. Returns 0. */
ORVX_API int16_t ORVX_DelayUs(uint32_t microseconds);

#ifdef __cplusplus
}
#endif

#endif /* ORVXLIB_H */
