// The scan's SII reads on many slaves at once. Every round sends one read request to each slave
// before it collects any, so that the EEPROMs' busy times overlap instead of adding up, and one
// datagram collects a slave's status, address and data together.
#include <algorithm>
#include <vector>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/known_slaves.h"
#include "master/master_timing.h"
#include "master/sii.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr uint32_t kFirstCategory = ecat::sii::kFirstCategoryWord * 2;
constexpr uint32_t kMaxReadBytes = 8;
// What the scan takes of the general category (bytes 4..13) and of the strings category (count,
// length and at most kMaxNameLength characters of the first string).
constexpr uint32_t kGeneralFirst = 4;
constexpr uint32_t kGeneralEnd = 14;
constexpr uint32_t kStringsHead = 4;
constexpr uint32_t kSmBytes = 8 * kMaxSm;
// Bounds the work on categories that make no sense; the byte-wise reads take over where this
// stops.
constexpr size_t kMaxCategories = 32;
constexpr uint32_t kMaxPdoBytes = 512;
constexpr uint32_t kBusyPause = 50;

struct Category {
  uint16_t type;
  uint32_t start;   // byte address of the category's data
  uint32_t length;  // in bytes
};

// One slave's part: the byte addresses to read in order, the next of them, its categories.
struct SlaveReads {
  uint16_t slave = 0;
  uint16_t station = 0;
  uint32_t readBytes = 4;  // 8 when the EEPROM interface delivers 8 bytes a read
  bool failed = false;
  uint32_t header = kFirstCategory;  // the category header to read next; 0 when all are known
  std::vector<uint32_t> pending;
  size_t next = 0;
  std::vector<Category> categories;

  bool waiting() const { return !failed && next < pending.size(); }
};

enum class Collected { kDone, kBusy, kFailed };

// A frame lost on a loaded host must not send the slave down the slow byte-wise path: the
// datagram is sent again. A repeated request asks for the same address, so whichever of them the
// slave acted on, the data collected is the data asked for.
template <typename Datagram>
bool withRepeats(Datagram datagram) {
  for (int attempt = 0; attempt <= defaultRetries; ++attempt) {
    if (datagram() > 0) return true;
  }
  return false;
}

bool requestRead(MasterContext& context, const SlaveReads& reads, uint32_t byteAddress) {
  const SlaveGuard guard(context, reads.slave);
  uint8_t request[6] = {};
  writeLe16(request, ecat::eeprom::kCommandRead);
  writeLe32(request + 2, byteAddress / 2);
  return withRepeats([&] {
    return fpwr(*context.port, reads.station, ecat::reg::kEepromControl, sizeof request, request,
                timeoutReturn);
  });
}

// Data is taken only from an idle interface without errors that reports the address asked for,
// so that a refused command never leaves an earlier read's data in the cache.
Collected collectRead(MasterContext& context, const SlaveReads& reads, uint32_t byteAddress) {
  const SlaveGuard guard(context, reads.slave);
  uint8_t block[6 + kMaxReadBytes] = {};  // control/status, address, data
  const auto length = static_cast<uint16_t>(6 + reads.readBytes);
  const bool answered = withRepeats([&] {
    return fprd(*context.port, reads.station, ecat::reg::kEepromControl, length, block,
                timeoutReturn);
  });
  if (!answered) return Collected::kFailed;
  const uint16_t status = readLe16(block);
  if (status & ecat::eeprom::kBusy) return Collected::kBusy;
  if ((status & ecat::eeprom::kErrorMask) != 0 || readLe32(block + 2) != byteAddress / 2) {
    return Collected::kFailed;
  }
  siiStore(context, reads.slave, byteAddress, readLe64(block + 6), reads.readBytes);
  return Collected::kDone;
}

// Collects every slave in `waiting`; one still busy is asked again after a pause, until the
// EEPROM's own deadline.
void collectAll(MasterContext& context, std::vector<SlaveReads*> waiting) {
  DeadlineTimer deadline(context.clock(), timeoutSafe);
  while (!waiting.empty()) {
    std::vector<SlaveReads*> busy;
    for (SlaveReads* reads : waiting) {
      switch (collectRead(context, *reads, reads->pending[reads->next])) {
        case Collected::kDone:
          ++reads->next;
          break;
        case Collected::kBusy:
          busy.push_back(reads);
          break;
        case Collected::kFailed:
          reads->failed = true;
          break;
      }
    }
    if (!busy.empty() && timerExpired(deadline)) {
      for (SlaveReads* reads : busy) reads->failed = true;
      busy.clear();
    }
    if (!busy.empty()) context.clock().sleepFor(kBusyPause);
    waiting = std::move(busy);
  }
}

// Reads the next pending address of every slave that has one. Returns false when none had.
bool runRound(MasterContext& context, std::vector<SlaveReads>& slaves) {
  std::vector<SlaveReads*> waiting;
  for (SlaveReads& reads : slaves) {
    if (!reads.waiting()) continue;
    if (requestRead(context, reads, reads.pending[reads.next])) {
      waiting.push_back(&reads);
    } else {
      reads.failed = true;
    }
  }
  if (waiting.empty()) return false;
  collectAll(context, std::move(waiting));
  return true;
}

void runAll(MasterContext& context, std::vector<SlaveReads>& slaves) {
  while (runRound(context, slaves)) {
  }
}

uint16_t cachedWord(MasterContext& context, uint16_t slave, uint32_t address) {
  return static_cast<uint16_t>(siiGetByte(context, slave, static_cast<uint16_t>(address)) |
                               siiGetByte(context, slave, static_cast<uint16_t>(address + 1)) << 8);
}

// Takes the header just read and moves on to the next one.
void advanceHeader(MasterContext& context, SlaveReads& reads) {
  const uint16_t type = cachedWord(context, reads.slave, reads.header);
  const uint32_t length = 2u * cachedWord(context, reads.slave, reads.header + 2);
  if (type == ecat::sii::kCategoryEnd) {
    reads.header = 0;
    return;
  }
  reads.categories.push_back({type, reads.header + 4, length});
  const uint32_t next = reads.header + 4 + length;
  const bool more = next + 4 <= kEepromCacheSize && reads.categories.size() < kMaxCategories;
  reads.header = more ? next : 0;
}

void walkHeaders(MasterContext& context, std::vector<SlaveReads>& slaves) {
  for (;;) {
    bool any = false;
    for (SlaveReads& reads : slaves) {
      if (reads.failed || reads.header == 0) continue;
      reads.pending.push_back(reads.header);
      any = true;
    }
    if (!any) return;
    runAll(context, slaves);
    for (SlaveReads& reads : slaves) {
      if (!reads.failed && reads.header != 0) advanceHeader(context, reads);
    }
  }
}

// Plans the reads that cover bytes [first, end) of a category's data, cut to its length.
void planRange(SlaveReads& reads, const Category& category, uint32_t first, uint32_t end) {
  end = std::min({end, category.length, kEepromCacheSize - category.start});
  for (uint32_t at = first & ~1u; at < end; at += reads.readBytes) {
    reads.pending.push_back(category.start + at);
  }
}

void planCategories(SlaveReads& reads) {
  for (const Category& category : reads.categories) {
    switch (category.type) {
      case ecat::sii::kCategoryStrings:
        planRange(reads, category, 0, kStringsHead);
        break;
      case ecat::sii::kCategoryGeneral:
        planRange(reads, category, kGeneralFirst, kGeneralEnd);
        break;
      case ecat::sii::kCategoryFmmu:
        planRange(reads, category, 0, kMaxFmmu);
        break;
      case ecat::sii::kCategorySyncManager:
        planRange(reads, category, 0, kSmBytes);
        break;
      case ecat::sii::kCategoryTxPdo:
      case ecat::sii::kCategoryRxPdo:
        planRange(reads, category, 0, kMaxPdoBytes);
        break;
      default:
        break;
    }
  }
}

// The rest of the first string, whose length came with the category's first read.
void planName(MasterContext& context, SlaveReads& reads) {
  for (const Category& category : reads.categories) {
    if (category.type != ecat::sii::kCategoryStrings) continue;
    const uint8_t length =
        siiGetByte(context, reads.slave, static_cast<uint16_t>(category.start + 1));
    const uint32_t kept = std::min<uint32_t>(length, kMaxNameLength);
    planRange(reads, category, reads.readBytes, 2 + kept);
    return;
  }
}

bool hasEarlierTwin(const MasterContext& context, int slave) {
  const SlaveRecord& record = context.slaves[slave];
  for (int earlier = 1; earlier < slave; ++earlier) {
    const SlaveRecord& twin = context.slaves[earlier];
    if (twin.vendorId == record.vendorId && twin.productCode == record.productCode &&
        twin.revision == record.revision) {
      return true;
    }
  }
  return false;
}

// Slaves with a mailbox still have a split read of the scan outstanding, and their sizes come
// from their dictionaries; a twin's description is copied from the earlier slave, a known
// slave's from the table.
std::vector<SlaveReads> slavesToRead(MasterContext& context, int count, bool useTable) {
  std::vector<SlaveReads> slaves;
  for (int slave = 1; slave <= count && slave < kMaxSlaves; ++slave) {
    const SlaveRecord& record = context.slaves[slave];
    if (record.mailboxLength != 0 || record.eepromPdi != 0 || hasEarlierTwin(context, slave) ||
        (useTable && knownSlaveRow(record.vendorId, record.productCode) != 0)) {
      continue;
    }
    SlaveReads reads;
    reads.slave = static_cast<uint16_t>(slave);
    reads.station = record.configuredAddress;
    reads.readBytes = record.eeprom8Byte ? 8 : 4;
    slaves.push_back(std::move(reads));
  }
  return slaves;
}

}  // namespace

void siiPrefetch(MasterContext& context, int count, bool useTable) {
  std::vector<SlaveReads> slaves = slavesToRead(context, count, useTable);
  walkHeaders(context, slaves);
  for (SlaveReads& reads : slaves) {
    if (!reads.failed) planCategories(reads);
  }
  runAll(context, slaves);
  for (SlaveReads& reads : slaves) {
    if (!reads.failed) planName(context, reads);
  }
  runAll(context, slaves);
}

}  // namespace orvx
