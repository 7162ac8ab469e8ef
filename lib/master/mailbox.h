// Mailbox transport through SM0 (master to slave) and SM1 (slave to master), the mailbox
// counter, and the routing of messages nobody asked for (mailbox errors, emergencies, EoE).
// A caller runs at most one mailbox service per slave at a time; the services of different
// slaves may run on different threads.
#pragma once

#include <cstdint>
#include <cstring>

#include "master/byte_order.h"
#include "master/master_context.h"

namespace orvx {

// One mailbox: 6-byte header (length of the data after it, address, channel/priority, type and
// counter) and its data. Sized for the largest mailbox, so any slave's mailbox fits.
struct MailboxBuffer {
  uint8_t bytes[kMaxMailboxSize];

  void clear() { std::memset(bytes, 0, sizeof bytes); }
  uint16_t length() const { return readLe16(bytes + ecat::mbx::kLength); }
  uint8_t type() const { return bytes[ecat::mbx::kTypeAndCounter] & ecat::mbx::kTypeMask; }
  uint8_t counter() const {
    return (bytes[ecat::mbx::kTypeAndCounter] >> ecat::mbx::kCounterShift) &
           ecat::mbx::kCounterMask;
  }
  // Starts a mailbox of `length` data bytes of `type` with the given counter (1..7).
  void begin(uint16_t dataLength, uint8_t mailboxType, uint8_t counter) {
    clear();
    writeLe16(bytes + ecat::mbx::kLength, dataLength);
    setCounter(mailboxType, counter);
  }
  void setCounter(uint8_t mailboxType, uint8_t counter) {
    bytes[ecat::mbx::kTypeAndCounter] =
        static_cast<uint8_t>(mailboxType | counter << ecat::mbx::kCounterShift);
  }
};

// Result of mailboxReceive when the slave answered but its read mailbox stayed empty.
inline constexpr int kMailboxEmpty = -5;

// The slave's next mailbox counter: 1..7, wrapping from 7 back to 1, never 0.
uint8_t nextMailboxCounter(SlaveRecord& slave);

// True when the slave has a usable write mailbox and read mailbox.
bool hasMailbox(const SlaveRecord& slave);

// Returns 1 when the slave's write mailbox (SM0) is empty within `timeout` µs, else 0.
int mailboxEmpty(MasterContext& context, uint16_t slave, uint32_t timeout);

// Writes the mailbox into the slave's write mailbox once it is empty. Returns the working
// counter, 0 when the slave has no valid mailbox or its write mailbox stayed full.
int mailboxSend(MasterContext& context, uint16_t slave, const MailboxBuffer& mailbox,
                uint32_t timeout);

// Waits up to `timeout` µs for the slave's read mailbox and fills `mailbox`. Mailbox errors and
// emergencies are pushed into the error list (and EoE fragments offered to the EoE hook) and the
// wait goes on; so it does past a mailbox the slave puts out again (by its counter, the same as
// the last one read), which was read before. A read that got lost is fetched again with the
// repeat request. Returns the working counter (> 0) with the mailbox filled; 0 when there is no
// valid read mailbox or only such messages came; kMailboxEmpty when the slave answered but sent
// nothing; the (zero or negative) working counter when the status read was not answered.
int mailboxReceive(MasterContext& context, uint16_t slave, MailboxBuffer& mailbox,
                   uint32_t timeout);

// Starts a mailbox service: drops whatever waits in the slave's read mailbox from before (the
// reply of an exchange that gave up). After such an exchange the slave may still be working on
// its request, so then this waits up to timeoutSafe for that reply. Returns false when the read
// mailbox could not be looked into at all (no status read answered): a request sent now might
// get an old reply for its own, so the service must not start.
bool mailboxDiscardStale(MasterContext& context, uint16_t slave);

// Which mailboxes belong to the exchange that waits: others are replies to earlier ones.
using MailboxMatch = bool (*)(const MailboxBuffer& reply, const void* exchange);

// Receives as mailboxReceive until a mailbox that `matches` (given `exchange`) comes or `timeout`
// µs pass; others are dropped, the last of them kept in `dropped` (cleared first) so that the
// caller can tell what came instead. When no matching reply came, the slave is noted as owing
// one (see mailboxDiscardStale). Returns as mailboxReceive; 0 when only other mailboxes came.
int mailboxReceiveMatching(MasterContext& context, uint16_t slave, MailboxBuffer& reply,
                           uint32_t timeout, MailboxMatch matches, const void* exchange,
                           MailboxBuffer& dropped);

// Notes that a request went out (or may have) without its reply being read.
void mailboxReplyOwed(MasterContext& context, uint16_t slave);

}  // namespace orvx
