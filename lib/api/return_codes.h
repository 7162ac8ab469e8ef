// The status codes every ORVX_* function returns, and their names for messages.
#pragma once

#include <cstdint>

namespace orvx {

// One numbering for all functions. The motion codes are negative 16-bit values; callers that
// print them unsigned see 0xFF01 to 0xFF9B.
enum class ReturnCode : int16_t {
  Ok = 0,
  VersionUnavailable = 1,
  DeviceOutOfRange = 2,
  AdapterOutOfRange = 3,
  NoDevice = 4,
  AdapterOpenFailed = 5,
  NoAdapter = 6,
  ThreadStartFailed = 7,
  NotOperational = 9,
  DeviceIdWriteFailed = 12,
  DeviceIdOutOfRange = 13,
  NoSuchChannels = 14,
  FirmwareFileReadFailed = 15,
  NotInitialised = 51,
  DeviceNotPresent = 54,
  ChannelOutOfRange = 55,
  InvalidArgument = 56,
  TaskNotRunning = 57,
  WrongDeviceKind = 58,
  BusFault = 61,
  NoMailboxResponse = 62,
  MailboxTransferError = 63,
  BootStateNotReached = 64,
  FirmwareTransferFailed = 65,
  LoadDefaultInProgress = -255,    // 0xFF01
  AxisStateRejected = -201,        // 0xFF37: the CiA 402 axis state does not take the command
  InvalidHomingMode = -114,        // 0xFF8E
  ZeroMotionArgument = -113,       // 0xFF8F: velocity, acceleration or deceleration is 0
  LoadDefaultNoReadback = -112,    // 0xFF90: a value did not read back after 10 tries
  LoadDefaultCounterStuck = -111,  // 0xFF91: the module's load counter did not advance
  LoadDefaultModuleFailed = -110,  // 0xFF92: the module reported a failure
  LoadDefaultNoOp = -109,          // 0xFF93: the slave did not return to OP
  LoadDefaultNoPreOp = -108,       // 0xFF94: the slave did not reach PRE-OP
  AxisOutOfRange = -107,           // 0xFF95
  MicroStepOutOfRange = -105,      // 0xFF97: the micro-step value read back is above 8
  AxisInError = -104,              // 0xFF98
  AxisFault = -103,                // 0xFF99
  AxisNotReady = -102,             // 0xFF9A
  AxisBusy = -101,                 // 0xFF9B
};

// The status as the C API returns it.
constexpr int16_t status(ReturnCode code) {
  return static_cast<int16_t>(code);
}

// Name of a status for messages ("Ok" for 0). Only the low 16 bits count, so 0xFF01 and -255 name
// the same code. A value that is no status gives "Unknown".
const char* returnCodeName(int32_t code);

}  // namespace orvx
