/*
 * Moves a logical datagram's data between the frame and ESC memory through one FMMU. overlap turns
 * both the window and the datagram into absolute bit ranges and intersects them. When the data
 * offset, physical offset and count are all multiples of 8, fmmuRead and fmmuWrite copy whole
 * bytes with one call. Otherwise they go bit by bit, touching each physical byte once. readFmmu
 * decodes a window from the ESC's FMMU registers.
 */
#include "sim/fmmu.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

// The bits a datagram and an FMMU window share: `count` bits starting at bit `dataBit` of the
// datagram data and at absolute bit `physBit` of ESC memory.
struct Overlap {
  uint64_t dataBit = 0;
  uint64_t physBit = 0;
  uint64_t count = 0;
};

bool overlap(const Fmmu& f, uint32_t logical, size_t length, Overlap& out) {
  if (!f.active || f.length == 0 || length == 0) return false;
  // Example: logicalStart 0x1000, length 2, start bit 4, end bit 3 give window bits 0x8004 to
  // 0x800B, that is 8 bits.
  const uint64_t windowFirst = uint64_t{f.logicalStart} * 8 + (f.logicalStartBit & 7);
  const uint64_t windowLast = (uint64_t{f.logicalStart} + f.length - 1) * 8 + (f.logicalEndBit & 7);
  const uint64_t datagramFirst = uint64_t{logical} * 8;
  const uint64_t datagramLast = datagramFirst + uint64_t{length} * 8 - 1;
  const uint64_t first = std::max(windowFirst, datagramFirst);
  const uint64_t last = std::min(windowLast, datagramLast);
  // A one-byte window whose end bit lies below its start bit is empty and rejected here.
  if (windowLast < windowFirst || first > last) return false;
  out.dataBit = first - datagramFirst;
  // The physical bit is shifted by how far into the window the overlap begins.
  out.physBit = uint64_t{f.physicalStart} * 8 + (f.physicalStartBit & 7) + (first - windowFirst);
  out.count = last - first + 1;
  return true;
}

bool byteAligned(const Overlap& o) {
  // Or-ing the three values leaves a low bit set if any one of them is not a multiple of 8.
  return (o.dataBit | o.physBit | o.count) % 8 == 0;
}

uint16_t physAddress(uint64_t bit) {
  // Truncated to 16 bits, so bit positions past the 64 KiB memory wrap.
  return static_cast<uint16_t>(bit >> 3);
}

bool testBit(const uint8_t* bytes, uint64_t bit) {
  return (bytes[bit >> 3] >> (bit & 7)) & 1;
}

void assignBit(uint8_t& byte, unsigned bit, bool value) {
  byte = static_cast<uint8_t>(value ? (byte | (1u << bit)) : (byte & ~(1u << bit)));
}

}  // namespace

Fmmu readFmmu(const Esc& esc, int index) {
  const auto base = static_cast<uint16_t>(ecat::reg::kFmmuBase + ecat::reg::kFmmuStride * index);
  Fmmu f;
  f.logicalStart = esc.read32(base + ecat::fmmu::kLogicalStart);
  f.length = esc.read16(base + ecat::fmmu::kLength);
  f.logicalStartBit = esc.peek(base + ecat::fmmu::kLogicalStartBit);
  f.logicalEndBit = esc.peek(base + ecat::fmmu::kLogicalEndBit);
  f.physicalStart = esc.read16(base + ecat::fmmu::kPhysicalStart);
  f.physicalStartBit = esc.peek(base + ecat::fmmu::kPhysicalStartBit);
  f.type = esc.peek(base + ecat::fmmu::kType);
  // Only bit 0 of the activate register counts.
  f.active = (esc.peek(base + ecat::fmmu::kActivate) & 1) != 0;
  return f;
}

bool fmmuRead(Esc& esc, const Fmmu& fmmu, uint32_t logical, uint8_t* data, size_t length) {
  Overlap o;
  if (!overlap(fmmu, logical, length, o)) return false;
  if (byteAligned(o)) {
    esc.ecatRead(physAddress(o.physBit), data + o.dataBit / 8, o.count / 8);
    return true;
  }
  // One memory read per physical byte, then its bits into the datagram.
  for (uint64_t i = 0; i < o.count;) {
    uint8_t byte = 0;
    esc.ecatRead(physAddress(o.physBit + i), &byte, 1);
    do {
      const uint64_t d = o.dataBit + i;
      assignBit(data[d >> 3], d & 7, (byte >> ((o.physBit + i) & 7)) & 1);
      ++i;
    } while (i < o.count && ((o.physBit + i) & 7) != 0);
  }
  return true;
}

bool fmmuWrite(Esc& esc, const Fmmu& fmmu, uint32_t logical, const uint8_t* data, size_t length) {
  Overlap o;
  if (!overlap(fmmu, logical, length, o)) return false;
  if (byteAligned(o)) {
    esc.ecatWrite(physAddress(o.physBit), data + o.dataBit / 8, o.count / 8);
    return true;
  }
  // Merge the mapped bits into each physical byte and write the byte once.
  for (uint64_t i = 0; i < o.count;) {
    const uint16_t address = physAddress(o.physBit + i);
    // Starts from the byte's current content, so bits outside the mapping keep their values when
    // the merged byte is written back once.
    uint8_t byte = esc.peek(address);
    do {
      assignBit(byte, (o.physBit + i) & 7, testBit(data, o.dataBit + i));
      ++i;
    } while (i < o.count && ((o.physBit + i) & 7) != 0);
    esc.ecatWrite(address, &byte, 1);
  }
  return true;
}

}  // namespace orvx::sim
