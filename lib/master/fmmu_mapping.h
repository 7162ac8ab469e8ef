// Placing one slave's outputs or inputs in the group's logical address space: the FMMUs that
// map its process-data sync managers, bit-wise for slaves of fewer than 8 bits, byte-wise
// otherwise, and the frame segments the bytes fall into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Where the next slave's data goes, and how the image splits into frames so far.
struct LogicalLayout {
  MasterContext& context;
  GroupRecord& group;
  uint8_t* image;
  size_t imageSize;
  uint32_t address;  // next logical byte
  uint8_t bit = 0;   // next bit within that byte
  int segment = 0;   // current frame segment
  uint32_t segmentSize = 0;
  bool overflow = false;  // a segment grew past what one frame carries

  // Counts `bytes` into the current segment, opening a new one when it would get too large.
  void addToSegment(uint32_t bytes);
  // Moves on to the next whole byte when a bit-wise slave left a byte partly used.
  void closePartialByte();
};

// Maps the slave's outputs (outputs = true) or inputs with its free FMMUs, writes them to the
// slave and counts them in the group's expected working counters.
void mapSlaveData(LogicalLayout& layout, uint16_t slave, bool outputs);

}  // namespace orvx
