#include "return_code_names.h"

#include <array>

namespace orvx::cli {
namespace {

struct CodeName {
  int16_t code;
  const char* name;
};

constexpr std::array<CodeName, 39> kCodeNames{{
    {0, "Ok"},
    {1, "VersionUnavailable"},
    {2, "DeviceOutOfRange"},
    {3, "AdapterOutOfRange"},
    {4, "NoDevice"},
    {5, "AdapterOpenFailed"},
    {6, "NoAdapter"},
    {7, "ThreadStartFailed"},
    {9, "NotOperational"},
    {12, "DeviceIdWriteFailed"},
    {13, "DeviceIdOutOfRange"},
    {14, "NoSuchChannels"},
    {15, "FirmwareFileReadFailed"},
    {51, "NotInitialised"},
    {54, "DeviceNotPresent"},
    {55, "ChannelOutOfRange"},
    {56, "InvalidArgument"},
    {57, "TaskNotRunning"},
    {58, "WrongDeviceKind"},
    {61, "BusFault"},
    {62, "NoMailboxResponse"},
    {63, "MailboxTransferError"},
    {64, "BootStateNotReached"},
    {65, "FirmwareTransferFailed"},
    {-255, "LoadDefaultInProgress"},
    {-201, "AxisStateRejected"},
    {-114, "InvalidHomingMode"},
    {-113, "ZeroMotionArgument"},
    {-112, "LoadDefaultNoReadback"},
    {-111, "LoadDefaultCounterStuck"},
    {-110, "LoadDefaultModuleFailed"},
    {-109, "LoadDefaultNoOp"},
    {-108, "LoadDefaultNoPreOp"},
    {-107, "AxisOutOfRange"},
    {-105, "MicroStepOutOfRange"},
    {-104, "AxisInError"},
    {-103, "AxisFault"},
    {-102, "AxisNotReady"},
    {-101, "AxisBusy"},
}};

}  // namespace

const char* returnCodeName(int32_t code) {
  auto status = static_cast<int16_t>(static_cast<uint16_t>(code));
  for (const CodeName& entry : kCodeNames) {
    if (entry.code == status) return entry.name;
  }
  return "Unknown";
}

std::string describeCode(int16_t code) {
  return std::to_string(code) + " (" + returnCodeName(code) + ")";
}

}  // namespace orvx::cli
