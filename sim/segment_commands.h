// Control-channel commands for slave faults, the EEPROM and distributed clocks (see
// sim/control.h for the channel). SLAVE counts from 1 (frame order); numbers are decimal or
// 0x-hex. Each returns the reply line.
//
//   al-error SLAVE CODE [init|preop|safeop|boot]   the device raises an AL error (by default
//                                      OP falls back to SAFE-OP, other states stay)
//   power-cycle SLAVE                  off and on: station address 0, INIT, alias from EEPROM
//   replace SLAVE MODEL [key=value ...]   another device in its place, freshly powered on
//   unplug SLAVE | plug SLAVE          pull / restore the cable into the slave's port 0
//   dc SLAVE                           "ok delay=NS offset=NS systime=NS": the true propagation
//                                      delay from slave 1, the offset register, the system time
//   eeprom-count SLAVE                 EEPROM commands the wire started
//   eeprom-nack SLAVE N|forever|off    NACK the next N commands / all / none
//   eeprom-busy SLAVE forever|off      commands never finish / finish again
//   eeprom-stuck SLAVE WORD|all|off    writes to WORD (to every word) end without an error but
//                                      leave it as it was / take again
//   boot-refuse SLAVE [CODE]|off       BOOT requests get AL status code CODE (default 0x0013,
//                                      bootstrap not supported) / BOOT as usual
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

class Segment;

// Parses SLAVE, a 1-based position in frame order, into a 0-based index. False with the reply
// line in `error` when the segment has no such slave.
bool slaveIndex(const Segment& segment, std::string_view text, size_t& index, std::string& error);

std::string alErrorCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string powerCycleCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string replaceCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string unplugCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string plugCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string dcCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string eepromCountCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string eepromNackCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string eepromBusyCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string eepromStuckCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string bootRefuseCommand(Segment& segment, const std::vector<std::string_view>& args);

}  // namespace orvx::sim
