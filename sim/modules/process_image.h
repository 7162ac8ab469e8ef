// Process data as a module's application sees it: the buffers of its process-data sync managers
// in ESC memory, laid out by the PDO assignment in its object dictionary. Each mapped entry
// takes its bit length, in assignment and mapping order, packed without gaps; gap entries
// (index 0 and the basic data types) hold their bits free. Whatever the master assigned over
// CoE is therefore the layout, with no copy of it kept elsewhere.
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

// Inputs: the values of the entries the area's assignment maps, into the buffer.
void dictionaryToBuffer(const ObjectDictionary& dictionary, const ProcessArea& area, Esc& esc);
// Outputs: the buffer's bits into the entries the area's assignment maps.
void bufferToDictionary(const Esc& esc, const ProcessArea& area, ObjectDictionary& dictionary);

}  // namespace orvx::sim
