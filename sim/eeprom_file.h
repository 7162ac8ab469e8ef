// EEPROM image files: the raw EEPROM, word n little-endian in bytes 2n and 2n + 1, as segment
// files name them (`eeprom=PATH`) and, with `eeprom-save=1`, as the slave keeps them: after every
// write that changes a word the whole EEPROM goes back into its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sii_eeprom.h"

namespace orvx::sim {

// Writes `words` to `path` whole or not at all: into a file beside it, then renamed over it, so
// that a crash or a full disk never leaves half an image. False with `error` saying why.
bool saveEepromImage(const std::string& path, const std::vector<uint16_t>& words,
                     std::string& error);

// A write listener that saves the EEPROM to `path`; a failure is reported on standard error
// (the slave's EEPROM itself has taken the write).
SiiEeprom::WriteListener eepromSaver(std::string path);

}  // namespace orvx::sim
