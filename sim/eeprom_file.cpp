/*
 * Saves an EEPROM word image whole: the words are packed low byte first, written to a `.new` file
 * beside the target and renamed over it. eepromSaver wraps this in a write listener that only
 * reports failures on standard error.
 */
#include "sim/eeprom_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace orvx::sim {

bool saveEepromImage(const std::string& path, const std::vector<uint16_t>& words,
                     std::string& error) {
  std::vector<char> bytes(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) {
    // Word 0x1234 at index n becomes byte 0x34 at 2n and 0x12 at 2n + 1.
    bytes[2 * i] = static_cast<char>(words[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(words[i] >> 8);
  }
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      error = "cannot write '" + temporary + "'";
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot replace '" + path + "': " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

SiiEeprom::WriteListener eepromSaver(std::string path) {
  return [path = std::move(path)](const std::vector<uint16_t>& words) {
    std::string error;
    if (!saveEepromImage(path, words, error)) {
      std::fprintf(stderr, "orvx-sim: EEPROM not saved: %s\n", error.c_str());
    }
  };
}

}  // namespace orvx::sim
