// Pieces shared by the CoE services: request headers, reply classification, error reporting.
#pragma once

#include <cstdint>

#include "master/coe_sdo.h"
#include "master/mailbox.h"

namespace orvx {

// Starts a CoE mailbox of `dataLength` bytes for `service`, with the slave's next counter.
void beginCoe(MailboxBuffer& mailbox, SlaveRecord& slave, uint16_t dataLength, uint8_t service);

// The CoE service of a reply, or 0 when it is not a CoE mailbox.
uint8_t coeService(const MailboxBuffer& mailbox);

// True for an SDO abort, whichever SDO service the slave sent it with.
bool isSdoAbort(const MailboxBuffer& mailbox);

// Pushes what a wrong reply means: the abort code of an abort, otherwise packet error 1.
void reportWrongReply(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
                      const MailboxBuffer& reply);

// The reply's data length (after the 6-byte header), never more than its read mailbox holds.
uint16_t replyDataLength(const MailboxBuffer& reply, const SlaveRecord& slave);

}  // namespace orvx
