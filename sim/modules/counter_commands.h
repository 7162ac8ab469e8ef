// Control-channel commands for the counter and encoder modules (see sim/control.h for the
// channel and sim/modules/counter_device.h for what the modules do). SLAVE counts from 1,
// CHANNEL from 0; numbers are decimal or 0x-hex, signed where a '-' makes sense. Each returns
// the reply line; changes show in the inputs the wire reads next.
//
//   enc-rate SLAVE CHANNEL RATE     the encoder turns at RATE counts per second from now on
//                                   (negative: backwards; |RATE| <= 1000000000)
//   enc-move SLAVE CHANNEL COUNTS   the encoder turns by COUNTS at once (|COUNTS| <= 2^40)
//   enc-follow SLAVE CHANNEL SOURCE AXIS
//                                   the encoder sits on axis AXIS (from 0) of motion slave
//                                   SOURCE: it turns as far as that axis travels (enc-rate and
//                                   enc-move give it back its own rate)
//   enc-edge SLAVE CHANNEL latch|ext   an edge at the channel's latch input / external latch
//                                   input (QM-7204)
//   enc-state SLAVE CHANNEL BYTE    an absolute encoder's state byte (bit 2 data valid, bit 3
//                                   error, as the encoder reports them)
//   enc-ack SLAVE on|off            off: the module stops acknowledging handshakes (it takes no
//                                   outputs) until on again
//   enc-status SLAVE CHANNEL        "ok signal=rate=R count=N latched=N ..." (see describe in
//                                   counter_device.h)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

class Segment;

std::string encoderRateCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string encoderMoveCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string encoderFollowCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string encoderEdgeCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string encoderStateCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string encoderAckCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string encoderStatusCommand(Segment& segment, const std::vector<std::string_view>& args);

}  // namespace orvx::sim
