// Homing of a CiA 402 axis: the drive is put into homing mode afresh, given the method (and for
// the methods that search, the speeds, acceleration and offset) over SDO, and started; the
// command ends once the drive reports homing attained at the target.
#include "api/cia402.h"
#include "api/drive_axis_steps.h"
#include "api/sdo_access.h"

namespace orvx {
namespace {

using namespace cia402;

constexpr uint16_t kHomeHere = 35;
constexpr uint16_t kHomeHereAlternative = 37;
constexpr uint8_t kMostFailures = 10;
constexpr uint8_t kStart = 8;
constexpr uint8_t kAwait = 12;
constexpr uint8_t kAbandoned = 100;

uint16_t objectOf(const DriveAxisStep& s, uint16_t index) {
  return static_cast<uint16_t>(index + kAxisObjectStride * s.axis.homing.axis);
}

// Steps 3 to 7: one parameter each. Returns the write's status.
int16_t writeParameter(DriveAxisStep& s) {
  const HomingRequest& r = s.axis.homing;
  Library& library = s.library;
  switch (s.axis.step) {
    case 3:
      return writeSdo8(library, s.device, objectOf(s, kHomingMethod), 0,
                       static_cast<uint8_t>(r.method));
    case 4:
      return writeSdo32(library, s.device, objectOf(s, kHomingSpeeds), 1,
                        static_cast<uint32_t>(r.searchSpeed));
    case 5:
      return writeSdo32(library, s.device, objectOf(s, kHomingSpeeds), 2,
                        static_cast<uint32_t>(r.creepSpeed));
    case 6:
      return writeSdo32(library, s.device, objectOf(s, kHomingAcceleration), 0,
                        static_cast<uint32_t>(r.acceleration));
    default:
      return writeSdo32(library, s.device, objectOf(s, kHomeOffset), 0,
                        static_cast<uint32_t>(r.homeOffset));
  }
}

// A failed write is repeated; after too many the homing is given up and the drive enabled again.
void stepParameter(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  if (writeParameter(s) != 0) {
    if (++a.sdoRetries > kMostFailures) {
      a.step = kAbandoned;
      a.command = AxisCommand::ServoOn;
    }
    return;
  }
  const bool onTheSpot = a.homing.method == kHomeHere || a.homing.method == kHomeHereAlternative;
  a.step = a.step == 3 && onTheSpot ? kStart : static_cast<uint8_t>(a.step + 1);
}

void awaitHome(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  const uint16_t word = a.in.statusword;
  if ((word & kTargetReached) && (word & kSetPointAcknowledge)) {
    a.out.controlword = kEnableOperation;
    a.homingActive = 0;
    s.end(AxisState::Ready);
  } else if (word & kHomingError) {
    a.state = AxisState::Error;
  }
}

}  // namespace

void stepDriveHoming(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  switch (a.step) {
    case 0:
      // Through another mode, so that the drive starts its homing afresh.
      a.sdoRetries = 0;
      a.step = a.out.mode != kHoming ? 2 : 1;
      a.out.mode = a.out.mode != kHoming ? kHoming : kProfilePosition;
      return;
    case 1:
      a.out.mode = kHoming;
      a.step = 2;
      return;
    case 2:
      a.out.controlword &= static_cast<uint16_t>(~kNewSetPoint);
      a.step = 3;
      return;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return stepParameter(s);
    case kStart:
      a.state = AxisState::Homing;
      a.homingActive = 1;
      a.out.controlword = kStartSetPoint;
      a.step = 9;
      return;
    case 9:
    case 10:
    case 11:
      ++a.step;
      return;
    case kAwait:
      return awaitHome(s);
    default:
      return;
  }
}

}  // namespace orvx
