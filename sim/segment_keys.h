// The keys of a `slave` line (see segment_config.h): what each accepts and where it goes, in the
// slave's config or in its device model. Shared by the segment file parser and the control
// channel's `replace`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"
#include "sim/segment_config.h"

namespace orvx::sim {

// Builds one slave from its words (NAME, key=value ...). `placeKeys` allows parent, port and
// count, which only a segment file may give; `count` receives the count (1 by default).
// Relative EEPROM image paths are taken from `baseDir`. False with `error` naming the problem.
bool buildSlave(const std::vector<std::string_view>& words, bool placeKeys,
                std::string_view baseDir, SlaveConfig& slave, uint64_t& count, std::string& error);

// "vendor product ... drift": every key, for error messages.
std::string slaveKeyList();

}  // namespace orvx::sim
