// Control-channel commands for the module models' field side (see sim/control.h for the
// channel). SLAVE counts from 1, channels from 0; numbers are decimal or 0x-hex. Each returns
// the reply line.
//
//   wire SLAVE on|off                  digital output c drives digital input c
//   set-di SLAVE CHANNEL 0|1           a digital input's field value
//   set-ai SLAVE CHANNEL CODE          an analog input's raw code (-32768..65535)
//   get-do SLAVE                       "ok do=0x... count=N": what the master wrote (bit c =
//                                      output c; all off outside OP)
//   get-ao SLAVE CHANNEL               "ok code=0x.... range=0x........" (range=none when the
//                                      module has no range setting)
//   set-power SLAVE V0 V1 I            the power module's readings in volts and amperes
//                                      (|V| <= 100, |I| <= 10); the reply gives the raw words
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

class Segment;

std::string wireCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string setDiCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string setAiCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string getDoCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string getAoCommand(Segment& segment, const std::vector<std::string_view>& args);
std::string setPowerCommand(Segment& segment, const std::vector<std::string_view>& args);

// Power readings as the module reports them: 32767 stands for 100 V and for 10 A.
int16_t voltageWord(double volts);
int16_t currentWord(double amperes);

}  // namespace orvx::sim
