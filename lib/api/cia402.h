// The CiA 402 (IEC 61800-7) words the library exchanges with drives: controlword and statusword
// bits, the device control commands it sends and the modes of operation it uses.
#pragma once

#include <cstdint>

namespace orvx::cia402 {

// Controlword (0x6040).
inline constexpr uint16_t kNewSetPoint = 1u << 4;        // profile position; homing: start
inline constexpr uint16_t kChangeImmediately = 1u << 5;  // profile position
inline constexpr uint16_t kHalt = 1u << 8;
inline constexpr uint16_t kQuickStopBit = 1u << 2;  // clear: quick stop
inline constexpr uint16_t kShutdown = 0x0006;
inline constexpr uint16_t kSwitchOn = 0x0007;
inline constexpr uint16_t kEnableOperation = 0x000F;
inline constexpr uint16_t kFaultReset = 0x0080;
inline constexpr uint16_t kStartSetPoint = kEnableOperation | kNewSetPoint;         // 31
inline constexpr uint16_t kStartImmediately = kStartSetPoint | kChangeImmediately;  // 63

// Statusword (0x6041).
inline constexpr uint16_t kReadyToSwitchOn = 1u << 0;
inline constexpr uint16_t kSwitchedOn = 1u << 1;
inline constexpr uint16_t kOperationEnabled = 1u << 2;
inline constexpr uint16_t kFault = 1u << 3;
inline constexpr uint16_t kWarning = 1u << 7;
inline constexpr uint16_t kTargetReached = 1u << 10;
inline constexpr uint16_t kSetPointAcknowledge = 1u << 12;  // homing: homing attained
inline constexpr uint16_t kHomingError = 1u << 13;
// The state bits and the two states in which the drive follows its set-points.
inline constexpr uint16_t kStateBits = 0x006F;
inline constexpr uint16_t kOperationEnabledState = 0x0027;
inline constexpr uint16_t kQuickStopActiveState = 0x0007;

// Modes of operation (0x6060, 0x6061).
inline constexpr int8_t kProfilePosition = 1;
inline constexpr int8_t kProfileVelocity = 3;
inline constexpr int8_t kProfileTorque = 4;
inline constexpr int8_t kHoming = 6;

// Objects of the first axis; axis a of a drive has them at + 0x800 × a.
inline constexpr uint16_t kAxisObjectStride = 0x800;
inline constexpr uint16_t kHomingMethod = 0x6098;
inline constexpr uint16_t kHomingSpeeds = 0x6099;  // 1 search for switch, 2 search for zero
inline constexpr uint16_t kHomingAcceleration = 0x609A;
inline constexpr uint16_t kHomeOffset = 0x607C;

}  // namespace orvx::cia402
