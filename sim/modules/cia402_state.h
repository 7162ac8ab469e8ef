// The device control state machine of a CiA 402 drive (IEC 61800-7-201, as the EtherCAT drive
// profile uses it): the states, what the controlword asks of each, and the statusword bits 0-6
// (with bit 4, voltage enabled) each shows.
#pragma once

#include <cstdint>

namespace orvx::sim {

enum class DriveState : uint8_t {
  kNotReadyToSwitchOn,
  kSwitchOnDisabled,
  kReadyToSwitchOn,
  kSwitchedOn,
  kOperationEnabled,
  kQuickStopActive,
  kFaultReactionActive,
  kFault,
};

// Statusword bits.
namespace statusword {
inline constexpr uint16_t kFault = 0x0008;
inline constexpr uint16_t kWarning = 0x0080;
inline constexpr uint16_t kRemote = 0x0200;
inline constexpr uint16_t kTargetReached = 0x0400;
inline constexpr uint16_t kInternalLimit = 0x0800;
inline constexpr uint16_t kModeBit12 = 0x1000;  // set-point acknowledge, speed 0, homing attained
inline constexpr uint16_t kModeBit13 = 0x2000;  // following error, homing error
}  // namespace statusword

// Controlword bits beyond the device control command (bits 0-3).
namespace controlword {
inline constexpr uint16_t kNewSetPoint = 0x0010;  // homing: start
inline constexpr uint16_t kChangeImmediately = 0x0020;
inline constexpr uint16_t kRelative = 0x0040;
inline constexpr uint16_t kFaultReset = 0x0080;
inline constexpr uint16_t kHalt = 0x0100;
inline constexpr uint16_t kChangeOfSetPoint = 0x0200;
}  // namespace controlword

// "operation-enabled", ... for the control channel.
const char* driveStateName(DriveState state);
// Statusword bits 0-6 of the state.
uint16_t stateBits(DriveState state);
// Whether the power stage is on (the motor holds or moves).
bool powered(DriveState state);

// The state the controlword leads to. A fault reset acts on its rising edge (`faultReset`),
// only in Fault. Quick stop active is left for operation enabled only when `quickStopReturns`
// (quick stop option codes 5 to 8); the ends of quick stop and fault reactions (when the axis
// stands) are the axis's to make.
DriveState nextState(DriveState state, uint16_t controlword, bool faultReset,
                     bool quickStopReturns);

}  // namespace orvx::sim
