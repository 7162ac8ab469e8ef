// What `orvx enc N CHANNEL ACTION...` is asked to do with one counter channel: the action and its
// numbers. Parsing touches nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::cli {

enum class EncAction {
  Read,           // read: everything the channel's module shows
  SetCount,       // set COUNT
  ResetCount,     // reset
  GetMode,        // mode
  SetMode,        // mode VALUE
  LatchRead,      // latch
  LatchEnable,    // latch on|off
  LatchReset,     // latch reset
  ExLatchRead,    // exlatch
  ExLatchEnable,  // exlatch on|off
  ExLatchReset,   // exlatch reset
  CompareEquid,   // compare equid START INTERVAL [down]
  CompareArray,   // compare array
  CompareOff,     // compare off
  CompareNext,    // compare next
  GetTrigger,     // compare trigger
  SetTrigger,     // compare trigger VALUE
  GetEndIndex,    // compare end
  SetEndIndex,    // compare end INDEX
  GetEntry,       // compare entry K
  SetEntry,       // compare entry K POSITION TRIGGER
  AbsRead,        // abs
  GetAbsBits,     // abs bits
  SetAbsBits,     // abs bits FIRST SECOND
  GetAbsMode,     // abs mode
  SetAbsMode,     // abs mode VALUE
  AbsState,       // abs state
  AbsCheck,       // abs check
  AbsCheckReset,  // abs check reset
};

struct EncPlan {
  uint16_t channel = 0;
  EncAction action = EncAction::Read;
  std::vector<int64_t> values;  // the action's numbers, in the order written
  std::string words;            // the action as written ("compare equid 100 50")
};

// Reads the action from the words after CHANNEL (none: read). Returns an empty string, or what
// is wrong.
std::string parseEncAction(const std::vector<std::string>& words, EncPlan& plan);

}  // namespace orvx::cli
