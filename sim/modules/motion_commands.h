// Control-channel commands for the axes of motion modules and CiA 402 drives (see
// sim/control.h for the channel). SLAVE counts from 1, AXIS from 0; positions are counts of
// travel (where the motor is, as AxisSource gives it), decimal and signed. Each returns the
// reply line; every command first brings the slave's model up to the segment's time.
//
//   axis SLAVE AXIS            what the axis shows. Motion module: "ok pos=P enc=E vel=V
//                              travel=T state=idle|moving servo=on|off ready=0|1 alarm=0|1
//                              emergency=0|1 neg=0|1 pos=0|1 home=0|1". Drive: "ok pos=P vel=V
//                              torque=T travel=T state=operation-enabled|... mode=M
//                              statusword=0x.... error=0x.... neg=0|1 pos=0|1 home=0|1"
//   axis-set SLAVE AXIS KEY=VALUE ...
//                              the machine around the axis: neg-limit=POS|off, pos-limit=POS|off,
//                              home=POS|off, home-width=COUNTS; motion modules also alarm=on|off
//                              (raised until reset by the master or switched off here),
//                              emergency=on|off, enc-ratio=R (encoder counts per count of
//                              travel); drives also warning=on|off (statusword bit 7)
//   axis-fault SLAVE AXIS fault [CODE] | following
//                              a drive axis faults now (error code CODE, default 0x2310; a
//                              moving axis brakes on its quick stop ramp first), or with a
//                              following error (0x8611, statusword bit 13)
//   load-default-fault SLAVE preop|unlock|value|fail|count|op|off
//                              makes a motion module's load default fail at one step until off
//                              (load_default.h)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

class Segment;

std::string axisCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string axisSetCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string axisFaultCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string loadDefaultFaultCommand(Segment& segment, const std::vector<std::string_view>& args);

}  // namespace orvx::sim
