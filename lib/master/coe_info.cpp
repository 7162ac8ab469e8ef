/*
 * Reads a slave's object dictionary through the SDO-information service: the list of object
 * indexes, each object's description and each entry's description. Every request goes through
 * InfoExchange. It discards stale mailbox data, starts the request, sends it, and accepts only
 * replies that its answers filter matches; the last reply that does not match is kept for error
 * reporting. readObjectList fills an ObjectList across fragments, and the description calls then
 * fill one item of that list, so the list is read first. Each public call holds a SlaveGuard for
 * its slave.
 */
#include "master/coe_info.h"

#include <algorithm>
#include <cstring>

#include "master/coe_common.h"
#include "master/mailbox.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

using namespace ecat::sdoinfo;

constexpr uint16_t kAllObjects = 1;
constexpr uint8_t kValueInfoAccessCategoryMapping = 7;
// Pushed as an SDO-information error when the list outgrows ObjectList.
constexpr int32_t kListTooLong = 0x0F000000;
// Bounds the number of fragments read for one list, so the loop ends even when a slave keeps
// sending fragments.
constexpr int kMaxListReplies = 128;
constexpr uint16_t kListRequestLength = 8;
constexpr uint16_t kObjectRequestLength = 8;
constexpr uint16_t kEntryRequestLength = 10;
// What a description carries before its name: from the SDO-information header on.
constexpr int kObjectNameAfter = static_cast<int>(kObjectName - ecat::mbx::kHeaderSize);
constexpr int kEntryNameAfter = static_cast<int>(kEntryName - ecat::mbx::kHeaderSize);
// fragmentsLeft before the first fragment; until then answers accepts any list response.
constexpr int kNoFragmentsYet = -1;

struct InfoExchange {
  MasterContext& context;
  uint16_t slave;
  MailboxBuffer request;
  MailboxBuffer reply;
  MailboxBuffer dropped;  // the last reply that belonged to another exchange
  uint8_t awaited = 0;    // the response's opcode
  uint16_t index = 0;     // of the object or entry described
  uint8_t subIndex = 0;
  int fragmentsLeft = kNoFragmentsYet;  // of the list received so far

  // Starts the request; false when the service cannot start (see mailboxDiscardStale).
  bool begin(uint16_t length, uint8_t opcode) {
    if (!mailboxDiscardStale(context, slave)) return false;
    beginCoe(request, context.slaves[slave], length, ecat::coe::kServiceSdoInfo);
    request.bytes[kOpcode] = opcode;
    // A response's opcode is the request's opcode plus one.
    awaited = static_cast<uint8_t>(opcode + 1);
    return true;
  }
  int send() {
    const int sent = mailboxSend(context, slave, request, timeoutSafe);
    if (sent <= 0) mailboxReplyOwed(context, slave);
    return sent;
  }
  int receive() {
    // Receives until a reply passes answers, with this exchange as its context; a reply that does
    // not pass is kept in dropped.
    return mailboxReceiveMatching(context, slave, reply, timeoutMailboxReceive, &answers, this,
                                  dropped);
  }
  int exchange() {
    const int sent = send();
    // A send without a positive working counter returns that counter without receiving.
    return sent <= 0 ? sent : receive();
  }
  bool isInfo(uint8_t opcode) const { return opcodeOf(reply) == opcode; }
  uint16_t dataLength() const { return replyDataLength(reply, context.slaves[slave]); }

  static uint8_t opcodeOf(const MailboxBuffer& mailbox) {
    if (coeService(mailbox) != ecat::coe::kServiceSdoInfo) return 0;
    return mailbox.bytes[kOpcode] & kOpcodeMask;
  }
  // The awaited response (for this object or entry; a list fragment next in line), or an
  // SDO-information error.
  static bool answers(const MailboxBuffer& reply, const void* exchange) {
    const InfoExchange& x = *static_cast<const InfoExchange*>(exchange);
    const uint8_t opcode = opcodeOf(reply);
    // An SDO-information error always matches, so the caller stops and fail can report its code.
    if (opcode == kError) return true;
    if (opcode != x.awaited) return false;
    switch (opcode) {
      case kListResponse:
        // Fragments count down: after a fragment that left 3, only one carrying 2 is accepted, so
        // repeated fragments are not accepted.
        return x.fragmentsLeft == kNoFragmentsYet ||
               readLe16(reply.bytes + kFragmentsLeft) + 1 == x.fragmentsLeft;
      case kObjectResponse:
        return readLe16(reply.bytes + kObjectIndex) == x.index;
      default:
        return readLe16(reply.bytes + kEntryIndex) == x.index &&
               reply.bytes[kEntrySubIndex] == x.subIndex;
    }
  }

  // Reports an unexpected reply (or, when no reply came, the last one that was dropped) and
  // returns 0.
  int fail(int received, uint16_t failedIndex, uint8_t failedSubIndex) {
    const MailboxBuffer& wrong = received > 0 ? reply : dropped;
    // A type of 0 means nothing was dropped, and the receive result is returned unchanged.
    if (received <= 0 && wrong.type() == 0) return received;
    if (opcodeOf(wrong) == kError) {
      context.errors.pushSdoInfoError(slave, failedIndex, failedSubIndex,
                                      static_cast<int32_t>(readLe32(wrong.bytes + kData)));
    } else {
      context.errors.pushPacketError(slave, failedIndex, failedSubIndex, kPacketWrongReply);
    }
    return 0;
  }
};

void copyName(char* destination, const uint8_t* source, int length) {
  // Longer names are cut to kMaxNameLength and negative lengths give an empty name; destination
  // needs one more byte for the terminator.
  const int kept = std::clamp(length, 0, kMaxNameLength);
  std::memcpy(destination, source, kept);
  destination[kept] = '\0';
}

// Appends the indexes of one list fragment; the first fragment also carries the list type.
void appendIndexes(InfoExchange& x, ObjectList& list, bool firstFragment) {
  // The first fragment carries the list type before its indexes, so those indexes start later.
  const size_t start = firstFragment ? kListIndexes : kData;
  // Integer division counts only whole indexes after the fragment's own fields; a short reply
  // gives a negative count, which is raised to 0.
  const int available = (x.dataLength() - static_cast<int>(start - ecat::mbx::kHeaderSize)) /
                        static_cast<int>(kListIndexSize);
  int count = std::max(available, 0);
  // On overflow an error is pushed and the count is cut to the space left; for example, 10 indexes
  // with room for 4 keeps 4.
  if (list.entries + count > kMaxObjectListEntries) {
    x.context.errors.pushSdoInfoError(x.slave, 0, 0, kListTooLong);
    count = kMaxObjectListEntries - list.entries;
  }
  for (int i = 0; i < count; ++i) {
    list.objects[list.entries++].index = readLe16(x.reply.bytes + start + kListIndexSize * i);
  }
}

}  // namespace

int readObjectList(MasterContext& context, uint16_t slave, ObjectList& list) {
  // Reset before any check, so every early return leaves an empty list tagged with this slave.
  list.slave = slave;
  list.entries = 0;
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  if (!hasMailbox(context.slaves[slave])) return 0;
  InfoExchange x{context, slave, {}, {}, {}};
  if (!x.begin(kListRequestLength, kListRequest)) return 0;
  writeLe16(x.request.bytes + kListType, kAllObjects);
  int workingCounter = x.send();
  if (workingCounter <= 0) return workingCounter;
  for (int replies = 0; replies < kMaxListReplies; ++replies) {
    workingCounter = x.receive();
    // A failed receive or a reply that is not a list response ends the read; the indexes gathered
    // so far stay in the list.
    if (workingCounter <= 0 || !x.isInfo(kListResponse)) return x.fail(workingCounter, 0, 0);
    appendIndexes(x, list, replies == 0);
    // Remembered so that answers accepts only the next fragment.
    x.fragmentsLeft = readLe16(x.reply.bytes + kFragmentsLeft);
    if (x.fragmentsLeft == 0) return workingCounter;
  }
  // After kMaxListReplies replies with no final fragment, the last working counter is returned
  // with a partial list.
  return workingCounter;
}

int readObjectDescription(MasterContext& context, uint16_t item, ObjectList& list) {
  // item must lie within both the received entries and the array.
  if (item >= std::min<int>(list.entries, kMaxObjectListEntries)) return 0;
  ObjectListEntry& object = list.objects[item];
  // Cleared first, so a failed read leaves an empty description.
  object.dataType = 0;
  object.objectCode = 0;
  object.maxSubIndex = 0;
  object.name[0] = '\0';
  if (list.slave >= kMaxSlaves) return 0;
  const SlaveGuard guard(context, list.slave);
  if (!hasMailbox(context.slaves[list.slave])) return 0;
  InfoExchange x{context, list.slave, {}, {}, {}};
  if (!x.begin(kObjectRequestLength, kObjectRequest)) return 0;
  // Set for answers, which accepts only a response for this object index.
  x.index = object.index;
  writeLe16(x.request.bytes + kObjectIndex, object.index);
  const int workingCounter = x.exchange();
  if (workingCounter <= 0 || !x.isInfo(kObjectResponse)) {
    return x.fail(workingCounter, object.index, 0);
  }
  object.dataType = readLe16(x.reply.bytes + kObjectDataType);
  object.maxSubIndex = x.reply.bytes[kObjectMaxSubIndex];
  object.objectCode = x.reply.bytes[kObjectCode];
  // The name is what the reply holds after the fixed fields: the data length less everything that
  // comes before the name.
  copyName(object.name, x.reply.bytes + kObjectName, x.dataLength() - kObjectNameAfter);
  return workingCounter;
}

int readObjectEntry(MasterContext& context, uint16_t item, uint8_t subIndex, ObjectList& list,
                    EntryList& entries) {
  if (item >= std::min<int>(list.entries, kMaxObjectListEntries)) return 0;
  const uint16_t index = list.objects[item].index;
  if (list.slave >= kMaxSlaves) return 0;
  const SlaveGuard guard(context, list.slave);
  if (!hasMailbox(context.slaves[list.slave])) return 0;
  InfoExchange x{context, list.slave, {}, {}, {}};
  if (!x.begin(kEntryRequestLength, kEntryRequest)) return 0;
  // answers matches a response on both the index and the sub-index.
  x.index = index;
  x.subIndex = subIndex;
  writeLe16(x.request.bytes + kEntryIndex, index);
  x.request.bytes[kEntrySubIndex] = subIndex;
  x.request.bytes[kEntryValueInfo] = kValueInfoAccessCategoryMapping;
  const int workingCounter = x.exchange();
  if (workingCounter <= 0 || !x.isInfo(kEntryResponse)) {
    return x.fail(workingCounter, index, subIndex);
  }
  // The entry is stored at its own sub-index, and entries counts successful reads, not the highest
  // sub-index.
  EntryDescription& entry = entries.subIndex[subIndex];
  entries.entries++;
  entry.valueInfo = x.reply.bytes[kEntryValueInfo];
  entry.dataType = readLe16(x.reply.bytes + kEntryDataType);
  entry.bitLength = readLe16(x.reply.bytes + kEntryBitLength);
  entry.access = readLe16(x.reply.bytes + kEntryAccess);
  copyName(entry.name, x.reply.bytes + kEntryName, x.dataLength() - kEntryNameAfter);
  return workingCounter;
}

int readObjectEntries(MasterContext& context, uint16_t item, ObjectList& list, EntryList& entries) {
  entries.entries = 0;
  if (item >= std::min<int>(list.entries, kMaxObjectListEntries)) return 0;
  const SlaveGuard guard(context, list.slave);
  int workingCounter = 0;
  // Reads sub-indexes 0 to maxSubIndex, which readObjectDescription fills. A failure does not stop
  // the loop and only the last working counter is returned, so an earlier failure shows only in
  // the pushed errors.
  for (int subIndex = 0; subIndex <= list.objects[item].maxSubIndex; ++subIndex) {
    workingCounter = readObjectEntry(context, item, static_cast<uint8_t>(subIndex), list, entries);
  }
  return workingCounter;
}

}  // namespace orvx
