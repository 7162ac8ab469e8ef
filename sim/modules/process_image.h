// Process data as a module's application sees it: the buffers of its process-data sync managers
// in ESC memory, laid out by the PDO assignment in its object dictionary. Each mapped entry
// takes its bit length, in assignment and mapping order, packed without gaps; gap entries
// (index 0 and the basic data types) hold their bits free. Whatever the master assigned over
// CoE is therefore the layout.
//
// The layout is worked out once (ProcessMap) and kept until something it depends on may have
// changed: the sync managers' registers, the AL state, or the dictionary's assignment and mapping
// objects. A frame then moves only the mapped bits, as a slave's firmware does with the mapping
// it computed on entering SAFE-OP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/object_dictionary.h"

namespace orvx::sim {

class Esc;

// A process-data sync manager as the master set it up.
struct ProcessArea {
  int sm = 0;
  uint16_t start = 0;
  uint16_t length = 0;
  bool outputs = false;  // written by the master (SM type 3), else read (type 4)

  bool overlaps(uint16_t address, size_t bytes) const;
};

// The enabled sync managers that the dictionary's 0x1C00 types as outputs or inputs, with the
// start and length in their registers.
std::vector<ProcessArea> processAreas(const Esc& esc, const ObjectDictionary& dictionary);

// Where one mapped entry's bits sit in its area (gap entries are left out).
struct MappedBits {
  uint32_t bit = 0;
  uint8_t bits = 0;
  uint16_t index = 0;
  uint8_t subIndex = 0;
};

struct MappedArea {
  ProcessArea area;
  bool mapped = false;  // false: the assignment is missing or inconsistent, nothing moves
  std::vector<MappedBits> entries;
};

class ProcessMap {
 public:
  // Something the layout depends on outside the dictionary changed (sync manager registers, AL
  // state, power): work it out again on next use.
  void invalidate() { stale_ = true; }
  // The areas of `esc` with their mappings, worked out again when invalidated or when the
  // dictionary (or its layout objects) is not the one they were worked out from.
  const std::vector<MappedArea>& areas(const Esc& esc, const ObjectDictionary& dictionary);

 private:
  bool stale_ = true;
  const ObjectDictionary* dictionary_ = nullptr;
  uint64_t layoutVersion_ = 0;
  std::vector<MappedArea> areas_;
};

// Inputs: the values of the entries the area maps, into the buffer.
void dictionaryToBuffer(const ObjectDictionary& dictionary, const MappedArea& area, Esc& esc);
// Outputs: the buffer's bits into the entries the area maps.
void bufferToDictionary(const Esc& esc, const MappedArea& area, ObjectDictionary& dictionary);

}  // namespace orvx::sim
