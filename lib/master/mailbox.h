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
  uint16_t length() const { return readLe16(bytes); }
  uint8_t type() const { return bytes[5] & 0x0F; }
  // Starts a mailbox of `length` data bytes of `type` with the given counter (1..7).
  void begin(uint16_t dataLength, uint8_t mailboxType, uint8_t counter) {
    clear();
    writeLe16(bytes, dataLength);
    bytes[5] = static_cast<uint8_t>(mailboxType | (counter << 4));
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
// wait goes on. Returns the working counter (> 0) with the mailbox filled; 0 when there is no
// valid read mailbox or only such messages came; kMailboxEmpty when the slave answered but sent
// nothing; the (zero or negative) working counter when the status read was not answered.
int mailboxReceive(MasterContext& context, uint16_t slave, MailboxBuffer& mailbox,
                   uint32_t timeout);

}  // namespace orvx
