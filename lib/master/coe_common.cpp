/*
 * Builds and reads the CoE word that follows the mailbox header, whose high bits carry the
 * service. reportWrongReply uses isSdoAbort to push either the slave's abort code or a packet
 * error. replyDataLength bounds a reply's claimed length by the slave's read mailbox.
 */
#include "master/coe_common.h"

#include <algorithm>

#include "master/error_ring.h"

namespace orvx {

void beginCoe(MailboxBuffer& mailbox, SlaveRecord& slave, uint16_t dataLength, uint8_t service) {
  // Each request takes the slave's next mailbox counter.
  mailbox.begin(dataLength, ecat::mbx::kTypeCoe, nextMailboxCounter(slave));
  writeLe16(mailbox.bytes + ecat::coe::kWord,
            static_cast<uint16_t>(service << ecat::coe::kServiceShift));
}

uint8_t coeService(const MailboxBuffer& mailbox) {
  if (mailbox.type() != ecat::mbx::kTypeCoe) return 0;
  return static_cast<uint8_t>(readLe16(mailbox.bytes + ecat::coe::kWord) >>
                              ecat::coe::kServiceShift);
}

bool isSdoAbort(const MailboxBuffer& mailbox) {
  const uint8_t service = coeService(mailbox);
  // An abort may arrive under either the request or the response service, so both are accepted.
  return (service == ecat::coe::kServiceSdoRequest || service == ecat::coe::kServiceSdoResponse) &&
         mailbox.bytes[ecat::coe::kCommand] == ecat::coe::kCommandAbort;
}

void reportWrongReply(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
                      const MailboxBuffer& reply) {
  if (isSdoAbort(reply)) {
    context.errors.pushSdoError(slave, index, subIndex,
                                static_cast<int32_t>(readLe32(reply.bytes + ecat::coe::kDataWord)));
  } else {
    context.errors.pushPacketError(slave, index, subIndex, kPacketWrongReply);
  }
}

uint16_t replyDataLength(const MailboxBuffer& reply, const SlaveRecord& slave) {
  // The room is the data space of the read mailbox: its size, capped at kMaxMailboxSize, less the
  // header. For example, 128 bytes give 122, so a reply claiming 200 is clamped to 122, and a
  // negative room becomes 0.
  const int room = std::min<int>(slave.mailboxReadLength, kMaxMailboxSize) -
                   static_cast<int>(ecat::mbx::kHeaderSize);
  return static_cast<uint16_t>(std::clamp<int>(reply.length(), 0, std::max(room, 0)));
}

}  // namespace orvx
