// Control-channel commands for faults on the wire (see sim/control.h for the channel). Numbers
// are decimal or 0x-hex. Each returns the reply line.
//
//   drop next N | drop every K          lose frames on the way in, before any slave sees them
//   drop replies next N | drop replies every K
//                                       lose replies after the slaves processed the request
//   drop off                            no more losses of either kind
//   duplicate next N | duplicate every K | duplicate off
//                                       deliver replies twice
//   late next N US | late every K US | late off
//                                       hold replies back US µs; later frames overtake them
//   delay US | delay off                hold every frame leaving the segment (order kept)
//   inject foreign|short|garbage N [primary|secondary]
//   inject datagram INDEX|all CMD ADDR LEN [fill=HH] [wkc=N] [primary|secondary]
//                                       another station's EtherCAT frame of one datagram (ADDR:
//                                       ADP in the low word, ADO in the high word); `all` sends
//                                       one frame for each index 0..255
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

class FrameSink;
class Segment;
using CommandWords = std::vector<std::string_view>;

std::string dropRequestsNextCommand(Segment& segment, const CommandWords& args);
std::string dropRequestsEveryCommand(Segment& segment, const CommandWords& args);
std::string dropRepliesNextCommand(Segment& segment, const CommandWords& args);
std::string dropRepliesEveryCommand(Segment& segment, const CommandWords& args);
std::string dropOffCommand(Segment& segment, const CommandWords& args);
std::string duplicateNextCommand(Segment& segment, const CommandWords& args);
std::string duplicateEveryCommand(Segment& segment, const CommandWords& args);
std::string duplicateOffCommand(Segment& segment, const CommandWords& args);
std::string lateNextCommand(Segment& segment, const CommandWords& args);
std::string lateEveryCommand(Segment& segment, const CommandWords& args);
std::string lateOffCommand(Segment& segment, const CommandWords& args);
std::string delayCommand(Segment& segment, const CommandWords& args);
// The fault settings as "key=value" words for the status reply.
std::string faultStatusText(const Segment& segment);

std::string injectForeignCommand(Segment& segment, FrameSink& sink, const CommandWords& args);
std::string injectShortCommand(Segment& segment, FrameSink& sink, const CommandWords& args);
std::string injectGarbageCommand(Segment& segment, FrameSink& sink, const CommandWords& args);
std::string injectDatagramCommand(Segment& segment, FrameSink& sink, const CommandWords& args);

}  // namespace orvx::sim
