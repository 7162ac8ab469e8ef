/*
 * Implements the drive state machine as stateless functions. The caller holds the DriveState,
 * passes each controlword through nextState and builds the statusword's low bits from stateBits.
 * powered says whether the state drives the motor, and driveStateName gives the text for the
 * control channel. The end of a quick stop and the step from fault reaction to fault are not made
 * here.
 */
#include "sim/modules/cia402_state.h"

namespace orvx::sim {
namespace {

enum class Command : uint8_t { kDisableVoltage, kQuickStop, kShutdown, kSwitchOn, kEnable };

// Device control commands by controlword bits 0-3 (bit 7, fault reset, is taken apart).
Command commandOf(uint16_t controlword) {
  // The tests run in order, each narrowing the last. 0x000B has bit 1 set and bits 1-2 equal 0x2,
  // so it is a quick stop. 0x0006 is a shutdown, 0x0007 is switch on, and 0x000F passes every test
  // and is an enable.
  if ((controlword & 0x0002) == 0) return Command::kDisableVoltage;
  if ((controlword & 0x0006) == 0x0002) return Command::kQuickStop;
  if ((controlword & 0x0007) == 0x0006) return Command::kShutdown;
  if ((controlword & 0x000F) == 0x0007) return Command::kSwitchOn;
  // Reached only with bits 0-3 all set: bits 1 and 2 passed the first two tests, bit 0 the third,
  // bit 3 the fourth.
  return Command::kEnable;
}

// Voltage enabled (bit 4) wherever the power stage has voltage.
constexpr uint16_t kVoltageEnabled = 0x0010;

}  // namespace

const char* driveStateName(DriveState state) {
  switch (state) {
    case DriveState::kNotReadyToSwitchOn:
      return "not-ready-to-switch-on";
    case DriveState::kSwitchOnDisabled:
      return "switch-on-disabled";
    case DriveState::kReadyToSwitchOn:
      return "ready-to-switch-on";
    case DriveState::kSwitchedOn:
      return "switched-on";
    case DriveState::kOperationEnabled:
      return "operation-enabled";
    case DriveState::kQuickStopActive:
      return "quick-stop-active";
    case DriveState::kFaultReactionActive:
      return "fault-reaction-active";
    case DriveState::kFault:
      return "fault";
  }
  // Only for a value outside the enum.
  return "?";
}

// Operation enabled gives 0x0027 | 0x0010 = 0x0037. 0x0020 is set in the three normal powered-up
// states and clear in quick stop active. Fault has no voltage-enabled bit.
uint16_t stateBits(DriveState state) {
  switch (state) {
    case DriveState::kNotReadyToSwitchOn:
      return 0x0000;
    case DriveState::kSwitchOnDisabled:
      return 0x0040;
    case DriveState::kReadyToSwitchOn:
      return 0x0021 | kVoltageEnabled;
    case DriveState::kSwitchedOn:
      return 0x0023 | kVoltageEnabled;
    case DriveState::kOperationEnabled:
      return 0x0027 | kVoltageEnabled;
    case DriveState::kQuickStopActive:
      return 0x0007 | kVoltageEnabled;
    case DriveState::kFaultReactionActive:
      return 0x000F | kVoltageEnabled;
    case DriveState::kFault:
      return 0x0008;
  }
  return 0;
}

// Switched on and ready to switch on are not powered; only these three states are.
bool powered(DriveState state) {
  return state == DriveState::kOperationEnabled || state == DriveState::kQuickStopActive ||
         state == DriveState::kFaultReactionActive;
}

DriveState nextState(DriveState state, uint16_t controlword, bool faultReset,
                     bool quickStopReturns) {
  const Command command = commandOf(controlword);
  switch (state) {
    // Moves on regardless of the controlword, so the first call always leaves this state.
    case DriveState::kNotReadyToSwitchOn:
      return DriveState::kSwitchOnDisabled;
    case DriveState::kSwitchOnDisabled:
      return command == Command::kShutdown ? DriveState::kReadyToSwitchOn : state;
    case DriveState::kReadyToSwitchOn:
    case DriveState::kSwitchedOn:
      if (command == Command::kDisableVoltage || command == Command::kQuickStop) {
        return DriveState::kSwitchOnDisabled;
      }
      if (command == Command::kShutdown) return DriveState::kReadyToSwitchOn;
      // An enable from ready to switch on goes straight to operation enabled without passing
      // switched on.
      return command == Command::kSwitchOn ? DriveState::kSwitchedOn
                                           : DriveState::kOperationEnabled;
    case DriveState::kOperationEnabled:
      switch (command) {
        case Command::kDisableVoltage:
          return DriveState::kSwitchOnDisabled;
        case Command::kQuickStop:
          return DriveState::kQuickStopActive;
        case Command::kShutdown:
          return DriveState::kReadyToSwitchOn;
        case Command::kSwitchOn:
          return DriveState::kSwitchedOn;
        case Command::kEnable:
          return state;
      }
      return state;
    case DriveState::kQuickStopActive:
      if (command == Command::kDisableVoltage) return DriveState::kSwitchOnDisabled;
      // A shutdown or switch on command leaves the drive in quick stop. Only disable voltage, or
      // an enable when quickStopReturns, gets it out.
      return command == Command::kEnable && quickStopReturns ? DriveState::kOperationEnabled
                                                             : state;
    case DriveState::kFaultReactionActive:
      // Ignores the controlword entirely; the axis ends the fault reaction.
      return state;
    case DriveState::kFault:
      // faultReset is the caller's edge flag; controlword bit 7 itself is not read here.
      return faultReset ? DriveState::kSwitchOnDisabled : state;
  }
  return state;
}

}  // namespace orvx::sim
