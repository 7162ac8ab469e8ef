/*
 * Turns a numeric status back into the name of its ReturnCode enumerator, so that logs and
 * messages can show a name instead of a number.
 */
#include "api/return_codes.h"

namespace orvx {

// The cast chain keeps only the low 16 bits of the code and reads them as signed. So 0x0001003E
// and 0x003E give the same name, and 0x0000FFFF is looked up as -1, not as 65535.
const char* returnCodeName(int32_t code) {
  // Each case returns a literal with static storage, so the pointer stays valid for the caller
  // indefinitely and must never be freed.
  switch (static_cast<ReturnCode>(static_cast<int16_t>(static_cast<uint16_t>(code)))) {
    case ReturnCode::Ok:
      return "Ok";
    case ReturnCode::VersionUnavailable:
      return "VersionUnavailable";
    case ReturnCode::DeviceOutOfRange:
      return "DeviceOutOfRange";
    case ReturnCode::AdapterOutOfRange:
      return "AdapterOutOfRange";
    case ReturnCode::NoDevice:
      return "NoDevice";
    case ReturnCode::AdapterOpenFailed:
      return "AdapterOpenFailed";
    case ReturnCode::NoAdapter:
      return "NoAdapter";
    case ReturnCode::ThreadStartFailed:
      return "ThreadStartFailed";
    case ReturnCode::NotOperational:
      return "NotOperational";
    case ReturnCode::DeviceIdWriteFailed:
      return "DeviceIdWriteFailed";
    case ReturnCode::DeviceIdOutOfRange:
      return "DeviceIdOutOfRange";
    case ReturnCode::NoSuchChannels:
      return "NoSuchChannels";
    case ReturnCode::FirmwareFileReadFailed:
      return "FirmwareFileReadFailed";
    case ReturnCode::NotInitialised:
      return "NotInitialised";
    case ReturnCode::DeviceNotPresent:
      return "DeviceNotPresent";
    case ReturnCode::ChannelOutOfRange:
      return "ChannelOutOfRange";
    case ReturnCode::InvalidArgument:
      return "InvalidArgument";
    case ReturnCode::TaskNotRunning:
      return "TaskNotRunning";
    case ReturnCode::WrongDeviceKind:
      return "WrongDeviceKind";
    case ReturnCode::BusFault:
      return "BusFault";
    case ReturnCode::NoMailboxResponse:
      return "NoMailboxResponse";
    case ReturnCode::MailboxTransferError:
      return "MailboxTransferError";
    case ReturnCode::BootStateNotReached:
      return "BootStateNotReached";
    case ReturnCode::FirmwareTransferFailed:
      return "FirmwareTransferFailed";
    case ReturnCode::LoadDefaultInProgress:
      return "LoadDefaultInProgress";
    case ReturnCode::AxisStateRejected:
      return "AxisStateRejected";
    case ReturnCode::InvalidHomingMode:
      return "InvalidHomingMode";
    case ReturnCode::ZeroMotionArgument:
      return "ZeroMotionArgument";
    case ReturnCode::LoadDefaultNoReadback:
      return "LoadDefaultNoReadback";
    case ReturnCode::LoadDefaultCounterStuck:
      return "LoadDefaultCounterStuck";
    case ReturnCode::LoadDefaultModuleFailed:
      return "LoadDefaultModuleFailed";
    case ReturnCode::LoadDefaultNoOp:
      return "LoadDefaultNoOp";
    case ReturnCode::LoadDefaultNoPreOp:
      return "LoadDefaultNoPreOp";
    case ReturnCode::AxisOutOfRange:
      return "AxisOutOfRange";
    case ReturnCode::MicroStepOutOfRange:
      return "MicroStepOutOfRange";
    case ReturnCode::AxisInError:
      return "AxisInError";
    case ReturnCode::AxisFault:
      return "AxisFault";
    case ReturnCode::AxisNotReady:
      return "AxisNotReady";
    case ReturnCode::AxisBusy:
      return "AxisBusy";
  }
  // A value whose low 16 bits match none of the cases above gets "Unknown" rather than null, so
  // callers can print the result directly.
  return "Unknown";
}

}  // namespace orvx
