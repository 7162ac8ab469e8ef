/*
 * Places one slave's process data in the group's logical address space by pairing its process-data
 * sync managers with free FMMUs. mapSlaveData asks nextRun for runs of gap-free sync managers. It
 * places each run with placeBitwise or placeBytewise, which advance the shared LogicalLayout
 * cursor. It then fills in the FMMU's physical side, writes the FMMU to the slave and counts it in
 * the expected working counter. record.nextFreeFmmu carries the next free FMMU from one call to
 * the next.
 */
#include "master/fmmu_mapping.h"

#include <algorithm>

#include "master/config_map.h"
#include "master/mapping_errors.h"
#include "master/master_timing.h"
#include "master/register_images.h"

namespace orvx {
namespace {

// One run of contiguous sync managers of the wanted type, found from index `from`.
struct SmRun {
  bool found = false;
  uint16_t physicalStart = 0;
  int next = kMaxSm;  // where the search for the following run starts
};

// Finds the first sync manager of `type` at or after `from`. It then adds later ones of that type
// while each starts no later than the run's end and the bit total is still below wantedBits.
// byteCount and bitCount are the caller's totals and keep growing across runs. Example: SM2 at
// 0x1100 with length 4 and SM3 at 0x1104 with length 2, with 48 bits wanted. SM2 gives 32 bits,
// SM3 starts at the run's end and joins, 48 bits ends the loop, and next is 4.
SmRun nextRun(const SlaveRecord& record, uint8_t type, int from, uint32_t wantedBits,
              uint32_t& byteCount, uint32_t& bitCount) {
  SmRun run;
  int s = from;
  while (s < kMaxSm && record.smType[s] != type) ++s;
  if (s >= kMaxSm) return run;
  run.found = true;
  run.physicalStart = record.sm[s].startAddress;
  uint32_t end = record.sm[s].startAddress + record.sm[s].length;
  byteCount += record.sm[s].length;
  bitCount += record.sm[s].length * 8u;
  // Sync managers that follow without a gap share one FMMU.
  while (bitCount < wantedBits) {
    int candidate = s + 1;
    while (candidate < kMaxSm && record.smType[candidate] != type) ++candidate;
    if (candidate >= kMaxSm || record.sm[candidate].startAddress > end) break;
    s = candidate;
    end = record.sm[s].startAddress + record.sm[s].length;
    byteCount += record.sm[s].length;
    bitCount += record.sm[s].length * 8u;
  }
  run.next = s + 1;
  return run;
}

void placeBitwise(LogicalLayout& layout, FmmuSetting& fmmu, uint32_t bits) {
  fmmu.logicalStart = layout.address;
  fmmu.logicalStartBit = layout.bit;
  // The end bit can wrap past only one byte boundary. For example, starting at bit 6 with 4 bits,
  // end bit 9 becomes bit 1 of the next byte, the length is 2 bytes, and the cursor continues at
  // bit 2.
  uint32_t bit = layout.bit + bits - 1;
  if (bit > 7) {
    layout.address++;
    bit -= 8;
  }
  fmmu.length = static_cast<uint16_t>(layout.address - fmmu.logicalStart + 1);
  fmmu.logicalEndBit = static_cast<uint8_t>(bit);
  bit += 1;
  if (bit > 7) {
    layout.address++;
    bit -= 8;
  }
  layout.bit = static_cast<uint8_t>(bit);
}

void placeBytewise(LogicalLayout& layout, FmmuSetting& fmmu, uint32_t length) {
  // Byte-wise data starts on a byte boundary, so a byte that a bit-wise slave left partly used is
  // skipped; for example, bit 3 of byte 10 moves the start to byte 11.
  if (layout.bit != 0) {
    layout.address++;
    layout.bit = 0;
  }
  fmmu.logicalStart = layout.address;
  fmmu.logicalStartBit = 0;
  fmmu.logicalEndBit = 7;
  fmmu.length = static_cast<uint16_t>(length);
  layout.address += length;
}

}  // namespace

void LogicalLayout::addToSegment(uint32_t bytes) {
  if (segmentSize + bytes <= kMaxSegmentBytes) {
    segmentSize += bytes;
    return;
  }
  // A segment's size is stored only when that segment closes; the open segment's size stays in
  // segmentSize. When no segment slot is left, the bytes are added to the last segment, and
  // overflow is set once it passes the limit.
  group.segmentSizes[segment] = segmentSize;
  if (segment + 1 < kMaxFrameSegments) {
    ++segment;
    segmentSize = bytes;
  } else {
    segmentSize += bytes;
  }
  if (segmentSize > kMaxSegmentBytes) overflow = true;
}

void LogicalLayout::closePartialByte() {
  if (bit == 0) return;
  ++address;
  bit = 0;
  addToSegment(1);
}

void mapSlaveData(LogicalLayout& layout, uint16_t slave, bool outputs) {
  MasterContext& context = layout.context;
  SlaveRecord& record = context.slaves[slave];
  const uint32_t bits = outputs ? record.outputBits : record.inputBits;
  const uint32_t bytes = outputs ? record.outputBytes : record.inputBytes;
  const uint8_t smType = outputs ? kSmOutputs : kSmInputs;
  int f = record.nextFreeFmmu;
  // When the slave also has outputs, input mapping skips FMMUs that the output pass already gave a
  // logical start.
  if (!outputs && record.outputBits > 0) {
    while (f < kMaxFmmu && record.fmmu[f].logicalStart != 0) ++f;
  }
  uint32_t mapped = 0;
  uint32_t byteCount = 0;
  uint32_t bitCount = 0;
  bool first = true;
  // Stops once the mapped bytes cover the bits rounded up to whole bytes; for example, 12 bits
  // need 2 bytes.
  for (int s = 0; mapped < (bits + 7) / 8 && s < kMaxSm;) {
    const SmRun run = nextRun(record, smType, s, bits, byteCount, bitCount);
    if (!run.found) break;
    s = run.next;
    if (f >= kMaxFmmu) {
      context.errors.pushPacketError(slave, 0, 0, kPacketTooManyFmmus);
      break;
    }
    FmmuSetting& fmmu = record.fmmu[f];
    if (bytes == 0) {
      placeBitwise(layout, fmmu, bits);
    } else {
      placeBytewise(layout, fmmu, std::min(byteCount, bytes - mapped));
    }
    mapped += fmmu.length;
    fmmu.physicalStart = run.physicalStart;
    fmmu.physicalStartBit = 0;
    fmmu.type = outputs ? ecat::fmmu::kTypeWrite : ecat::fmmu::kTypeRead;
    fmmu.active = 1;
    // Input FMMUs of zero length are neither written to the slave nor counted in the expected
    // input working counter.
    if (outputs || fmmu.length > 0) {
      writeFmmuRegisters(context, slave, f, timeoutReturn3);
      (outputs ? layout.group.expectedOutputWkc : layout.group.expectedInputWkc)++;
    }
    if (first) {
      const uint32_t offset = fmmu.logicalStart - layout.group.logicalStart;
      // The slave's data pointer comes from its first FMMU only, and it stays null when that
      // offset lies beyond the image.
      uint8_t* at = offset < layout.imageSize ? layout.image + offset : nullptr;
      (outputs ? record.outputs : record.inputs) = at;
      (outputs ? record.outputStartBit : record.inputStartBit) = fmmu.logicalStartBit;
      first = false;
    }
    ++f;
  }
  record.nextFreeFmmu = static_cast<uint8_t>(f);
}

}  // namespace orvx
