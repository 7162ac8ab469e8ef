#include "sim/processing_unit.h"

#include <cstring>

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"
#include "sim/esc.h"
#include "sim/fmmu.h"

namespace orvx::sim {
namespace {

using namespace ecat;

// Working-counter increments of the EtherCAT standard.
constexpr uint16_t kWkcRead = 1;
constexpr uint16_t kWkcWrite = 1;
constexpr uint16_t kWkcReadWrite = 3;
constexpr uint16_t kWkcLrwRead = 1;
constexpr uint16_t kWkcLrwWrite = 2;

// A read-write access that a sync manager refused in part counts only the part that happened.
uint16_t readWriteCount(bool read, bool wrote) {
  if (read && wrote) return kWkcReadWrite;
  return static_cast<uint16_t>((read ? kWkcLrwRead : 0) + (wrote ? kWkcLrwWrite : 0));
}

// True when `address` lies in the area of an enabled buffered (process-data) sync manager.
bool inProcessDataArea(const Esc& esc, uint16_t address) {
  for (int n = 0; n < esc.identity().smCount; ++n) {
    const auto base = static_cast<uint16_t>(reg::kSmBase + reg::kSmStride * n);
    const uint16_t start = esc.read16(base);
    const uint16_t length = esc.read16(static_cast<uint16_t>(base + sm::kLength));
    const bool enabled =
        esc.peek(static_cast<uint16_t>(base + sm::kActivate)) & sm::kActivateEnable;
    const bool buffered =
        !(esc.peek(static_cast<uint16_t>(base + sm::kControl)) & sm::kControlModeMask);
    if (enabled && buffered && address >= start && address - start < length) return true;
  }
  return false;
}

// Below SAFE-OP a slave's application keeps its process-data sync managers off, as real slaves
// do: an FMMU into their areas finds nothing to read or write, and the working counter shows
// the slave missing. Other memory (the mailbox status, plain RAM) stays reachable.
bool reachable(const Esc& esc, const Fmmu& fmmu) {
  const uint16_t state = esc.alState() & al::kStateMask;
  if (state == al::kSafeOp || state == al::kOp) return true;
  return !inProcessDataArea(esc, fmmu.physicalStart);
}

}  // namespace

void ProcessingUnit::process(Esc& esc, uint8_t* datagram, uint16_t dataLength) {
  const uint8_t command = datagram[kDatagramCommand];
  const uint16_t adp = get16(datagram + kDatagramAdp);
  const uint16_t ado = get16(datagram + kDatagramAdo);
  uint8_t* data = datagram + kDatagramHeaderSize;
  uint16_t wkc = 0;
  switch (command) {
    case kAprd:
    case kApwr:
    case kAprw:
    case kArmw:
      wkc = physical(esc, command, adp == 0, ado, data, dataLength);
      put16(datagram + kDatagramAdp, static_cast<uint16_t>(adp + 1));
      break;
    case kFprd:
    case kFpwr:
    case kFprw:
    case kFrmw:
      wkc = physical(esc, command, esc.matchesConfigured(adp), ado, data, dataLength);
      break;
    case kBrd:
    case kBwr:
    case kBrw:
      wkc = broadcast(esc, command, ado, data, dataLength);
      put16(datagram + kDatagramAdp, static_cast<uint16_t>(adp + 1));
      break;
    case kLrd:
    case kLwr:
    case kLrw:
      wkc = logical(esc, command, get32(datagram + kDatagramAdp), data, dataLength);
      break;
    default:  // NOP and reserved commands pass untouched
      break;
  }
  uint8_t* irq = datagram + kDatagramInterrupt;
  put16(irq, get16(irq) | esc.irqBits());
  uint8_t* counter = data + dataLength;
  put16(counter, static_cast<uint16_t>(get16(counter) + wkc));
}

uint16_t ProcessingUnit::physical(Esc& esc, uint8_t command, bool addressed, uint16_t ado,
                                  uint8_t* data, uint16_t length) {
  switch (command) {
    case kAprd:
    case kFprd:
      if (!addressed) return 0;
      return esc.ecatRead(ado, data, length) ? kWkcRead : 0;
    case kApwr:
    case kFpwr:
      if (!addressed) return 0;
      return esc.ecatWrite(ado, data, length) ? kWkcWrite : 0;
    case kAprw:
    case kFprw: {
      if (!addressed) return 0;
      const uint8_t* arrived = keepOriginal(data, length);
      const bool read = esc.ecatRead(ado, data, length);
      const bool wrote = esc.ecatWrite(ado, arrived, length);
      return readWriteCount(read, wrote);
    }
    default:  // ARMW, FRMW: the addressed slave reads, every other one writes
      if (addressed) return esc.ecatRead(ado, data, length) ? kWkcRead : 0;
      return esc.ecatWrite(ado, data, length) ? kWkcWrite : 0;
  }
}

uint16_t ProcessingUnit::broadcast(Esc& esc, uint8_t command, uint16_t ado, uint8_t* data,
                                   uint16_t length) {
  switch (command) {
    case kBrd:
      return esc.ecatReadOr(ado, data, length) ? kWkcRead : 0;
    case kBwr:
      return esc.ecatWrite(ado, data, length) ? kWkcWrite : 0;
    default: {  // BRW
      const uint8_t* arrived = keepOriginal(data, length);
      const bool read = esc.ecatReadOr(ado, data, length);
      const bool wrote = esc.ecatWrite(ado, arrived, length);
      return readWriteCount(read, wrote);
    }
  }
}

// Reads go first, from memory as it was when the datagram arrived; writes then take the data
// that arrived, not what this slave's own read FMMUs put into the frame.
uint16_t ProcessingUnit::logical(Esc& esc, uint8_t command, uint32_t address, uint8_t* data,
                                 uint16_t length) {
  const bool reads = command == kLrd || command == kLrw;
  const bool writes = command == kLwr || command == kLrw;
  const uint8_t* arrived = command == kLrw ? keepOriginal(data, length) : data;
  bool didRead = false;
  bool didWrite = false;
  const int count = esc.identity().fmmuCount;
  for (int i = 0; i < count && reads; ++i) {
    const Fmmu f = readFmmu(esc, i);
    if ((f.type & fmmu::kTypeRead) && reachable(esc, f)) {
      didRead |= fmmuRead(esc, f, address, data, length);
    }
  }
  for (int i = 0; i < count && writes; ++i) {
    const Fmmu f = readFmmu(esc, i);
    if ((f.type & fmmu::kTypeWrite) && reachable(esc, f)) {
      didWrite |= fmmuWrite(esc, f, address, arrived, length);
    }
  }
  if (command != kLrw) return (didRead || didWrite) ? 1 : 0;
  return static_cast<uint16_t>((didRead ? kWkcLrwRead : 0) + (didWrite ? kWkcLrwWrite : 0));
}

const uint8_t* ProcessingUnit::keepOriginal(const uint8_t* data, uint16_t length) {
  std::memcpy(original_.data(), data, length);
  return original_.data();
}

}  // namespace orvx::sim
