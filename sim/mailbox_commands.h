// Control-channel commands for the slaves' mailboxes (see sim/control.h for the channel). SLAVE
// counts from 1; numbers are decimal or 0x-hex. Each returns the reply line.
//
//   mbx-status SLAVE                   protocols, mailbox areas and states, queue, faults
//   mbx-delay SLAVE POLLS              take requests after POLLS further accesses (0: at once)
//   mbx-silent SLAVE on|off            take requests but never answer
//   mbx-lose-read SLAVE                the next read of the read mailbox gets no working counter
//   mbx-wrong-reply SLAVE index|kind   the next SDO response names another index / the next
//                                      reply comes as another protocol's mailbox
//   sdo-abort SLAVE CODE               abort the next SDO request with CODE
//   emergency SLAVE CODE [reg=R] [data=10HEX] [before-response]
//   od-read SLAVE INDEX SUB            an object entry's value (hex bytes)
//   od-write SLAVE INDEX SUB HEXBYTES  set an entry's value as the device itself would
//   foe-file SLAVE [PATH]              name, size and CRC-32 of the last FoE file, the version
//                                      it gives (sim/firmware.h) and whether the device runs it
//                                      (after a power cycle); with PATH also writes the file there
//   foe-fault SLAVE error CODE|busy N|busy-ms MS|abort BYTES [CODE]|wrong-ack|off
//                                      the next data packet gets error CODE / N data packets get
//                                      "busy" / the next write's data packets get "busy" for MS
//                                      after its request / the next write breaks off with CODE
//                                      (default 0x8000) at the packet that would take it past
//                                      BYTES / the next acknowledge names the wrong packet
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

class Segment;
using CommandWords = std::vector<std::string_view>;

std::string mailboxStatusCommand(Segment& segment, const CommandWords& args);
std::string mailboxDelayCommand(Segment& segment, const CommandWords& args);
std::string mailboxSilentCommand(Segment& segment, const CommandWords& args);
std::string mailboxLoseReadCommand(Segment& segment, const CommandWords& args);
std::string mailboxWrongReplyCommand(Segment& segment, const CommandWords& args);
std::string sdoAbortCommand(Segment& segment, const CommandWords& args);
std::string emergencyCommand(Segment& segment, const CommandWords& args);
std::string objectReadCommand(Segment& segment, const CommandWords& args);
std::string objectWriteCommand(Segment& segment, const CommandWords& args);
std::string foeFileCommand(Segment& segment, const CommandWords& args);
std::string foeFaultCommand(Segment& segment, const CommandWords& args);

}  // namespace orvx::sim
