#include "master/coe_info.h"

#include <algorithm>
#include <cstring>

#include "master/coe_common.h"
#include "master/mailbox.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

constexpr size_t kOpcode = 8;
constexpr size_t kFragmentsLeft = 10;
constexpr size_t kServiceData = 12;
constexpr uint8_t kOpcodeMask = 0x7F;  // bit 7 is the incomplete flag
constexpr uint8_t kListRequest = 1;
constexpr uint8_t kListResponse = 2;
constexpr uint8_t kObjectRequest = 3;
constexpr uint8_t kObjectResponse = 4;
constexpr uint8_t kEntryRequest = 5;
constexpr uint8_t kEntryResponse = 6;
constexpr uint8_t kInfoError = 7;
constexpr uint16_t kAllObjects = 1;
constexpr uint8_t kValueInfoAccessCategoryMapping = 7;
constexpr int32_t kListTooLong = 0x0F000000;
constexpr int kMaxListReplies = 128;

struct InfoExchange {
  MasterContext& context;
  uint16_t slave;
  MailboxBuffer request;
  MailboxBuffer reply;

  void begin(uint16_t length, uint8_t opcode) {
    MailboxBuffer stale;
    mailboxReceive(context, slave, stale, 0);
    beginCoe(request, context.slaves[slave], length, ecat::coe::kServiceSdoInfo);
    request.bytes[kOpcode] = opcode;
  }
  int send() { return mailboxSend(context, slave, request, timeoutSafe); }
  int receive() { return mailboxReceive(context, slave, reply, timeoutMailboxReceive); }
  int exchange() {
    const int sent = send();
    return sent <= 0 ? sent : receive();
  }
  bool isInfo(uint8_t opcode) const {
    return coeService(reply) == ecat::coe::kServiceSdoInfo &&
           (reply.bytes[kOpcode] & kOpcodeMask) == opcode;
  }
  uint16_t dataLength() const { return replyDataLength(reply, context.slaves[slave]); }
  // Reports an unexpected reply and returns 0.
  int fail(uint16_t index, uint8_t subIndex) {
    if (isInfo(kInfoError)) {
      context.errors.pushSdoInfoError(slave, index, subIndex,
                                      static_cast<int32_t>(readLe32(reply.bytes + kServiceData)));
    } else {
      context.errors.pushPacketError(slave, index, subIndex, kPacketWrongReply);
    }
    return 0;
  }
};

void copyName(char* destination, const uint8_t* source, int length) {
  const int kept = std::clamp(length, 0, kMaxNameLength);
  std::memcpy(destination, source, kept);
  destination[kept] = '\0';
}

// Appends the indexes of one list fragment; the first fragment also carries the list type.
void appendIndexes(InfoExchange& x, ObjectList& list, bool firstFragment) {
  const size_t start = firstFragment ? kServiceData + 2 : kServiceData;
  const int available = (x.dataLength() - static_cast<int>(start - ecat::mbx::kHeaderSize)) / 2;
  int count = std::max(available, 0);
  if (list.entries + count > kMaxObjectListEntries) {
    x.context.errors.pushSdoInfoError(x.slave, 0, 0, kListTooLong);
    count = kMaxObjectListEntries - list.entries;
  }
  for (int i = 0; i < count; ++i) {
    list.objects[list.entries++].index = readLe16(x.reply.bytes + start + 2 * i);
  }
}

}  // namespace

int readObjectList(MasterContext& context, uint16_t slave, ObjectList& list) {
  list.slave = slave;
  list.entries = 0;
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  if (!hasMailbox(context.slaves[slave])) return 0;
  InfoExchange x{context, slave, {}, {}};
  x.begin(8, kListRequest);
  writeLe16(x.request.bytes + kServiceData, kAllObjects);
  int workingCounter = x.send();
  if (workingCounter <= 0) return workingCounter;
  for (int replies = 0; replies < kMaxListReplies; ++replies) {
    workingCounter = x.receive();
    if (workingCounter <= 0) return workingCounter;
    if (!x.isInfo(kListResponse)) return x.fail(0, 0);
    appendIndexes(x, list, replies == 0);
    if (readLe16(x.reply.bytes + kFragmentsLeft) == 0) return workingCounter;
  }
  return workingCounter;
}

int readObjectDescription(MasterContext& context, uint16_t item, ObjectList& list) {
  if (item >= std::min<int>(list.entries, kMaxObjectListEntries)) return 0;
  ObjectListEntry& object = list.objects[item];
  object.dataType = 0;
  object.objectCode = 0;
  object.maxSubIndex = 0;
  object.name[0] = '\0';
  if (list.slave >= kMaxSlaves) return 0;
  const SlaveGuard guard(context, list.slave);
  if (!hasMailbox(context.slaves[list.slave])) return 0;
  InfoExchange x{context, list.slave, {}, {}};
  x.begin(8, kObjectRequest);
  writeLe16(x.request.bytes + kServiceData, object.index);
  const int workingCounter = x.exchange();
  if (workingCounter <= 0) return workingCounter;
  if (!x.isInfo(kObjectResponse)) return x.fail(object.index, 0);
  object.dataType = readLe16(x.reply.bytes + 14);
  object.maxSubIndex = x.reply.bytes[16];
  object.objectCode = x.reply.bytes[17];
  copyName(object.name, x.reply.bytes + 18, x.dataLength() - 12);
  return workingCounter;
}

int readObjectEntry(MasterContext& context, uint16_t item, uint8_t subIndex, ObjectList& list,
                    EntryList& entries) {
  if (item >= std::min<int>(list.entries, kMaxObjectListEntries)) return 0;
  const uint16_t index = list.objects[item].index;
  if (list.slave >= kMaxSlaves) return 0;
  const SlaveGuard guard(context, list.slave);
  if (!hasMailbox(context.slaves[list.slave])) return 0;
  InfoExchange x{context, list.slave, {}, {}};
  x.begin(10, kEntryRequest);
  writeLe16(x.request.bytes + kServiceData, index);
  x.request.bytes[kServiceData + 2] = subIndex;
  x.request.bytes[kServiceData + 3] = kValueInfoAccessCategoryMapping;
  const int workingCounter = x.exchange();
  if (workingCounter <= 0) return workingCounter;
  if (!x.isInfo(kEntryResponse)) return x.fail(index, subIndex);
  EntryDescription& entry = entries.subIndex[subIndex];
  entries.entries++;
  entry.valueInfo = x.reply.bytes[15];
  entry.dataType = readLe16(x.reply.bytes + 16);
  entry.bitLength = readLe16(x.reply.bytes + 18);
  entry.access = readLe16(x.reply.bytes + 20);
  copyName(entry.name, x.reply.bytes + 22, x.dataLength() - 16);
  return workingCounter;
}

int readObjectEntries(MasterContext& context, uint16_t item, ObjectList& list, EntryList& entries) {
  entries.entries = 0;
  if (item >= std::min<int>(list.entries, kMaxObjectListEntries)) return 0;
  const SlaveGuard guard(context, list.slave);
  int workingCounter = 0;
  for (int subIndex = 0; subIndex <= list.objects[item].maxSubIndex; ++subIndex) {
    workingCounter = readObjectEntry(context, item, static_cast<uint8_t>(subIndex), list, entries);
  }
  return workingCounter;
}

}  // namespace orvx
