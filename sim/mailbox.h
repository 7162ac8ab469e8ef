// A slave's mailbox: the SM0/SM1 handshake as the wire sees it, the mailbox header, and the
// protocol servers (CoE, FoE, SoE) behind it. Installed on an ESC as its access hook, so it runs
// inside datagram processing under whatever serialises the segment; it has no thread of its own.
//
// The slave's application takes a complete request from the write mailbox either at once or
// after a set number of further wire accesses to the ESC ("polls"), answers it through the
// server of the mailbox type, and puts queued replies into the read mailbox one at a time as the
// master reads them out. Mailbox header (EtherCAT standard): length of the data after the
// 6-byte header, address, channel/priority, type in bits 0-3 and counter in bits 4-6 of byte 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sim/esc.h"
#include "sim/mailbox_sync.h"

namespace orvx::sim {

// Detail codes of a mailbox error reply (type 0, service word 0x0001).
namespace mbx_error {
inline constexpr uint16_t kSyntax = 0x0001;
inline constexpr uint16_t kUnsupportedProtocol = 0x0002;
inline constexpr uint16_t kInvalidChannel = 0x0003;
inline constexpr uint16_t kServiceNotSupported = 0x0004;
inline constexpr uint16_t kInvalidHeader = 0x0005;
inline constexpr uint16_t kSizeTooShort = 0x0006;
inline constexpr uint16_t kNoMoreMemory = 0x0007;
inline constexpr uint16_t kInvalidSize = 0x0008;
}  // namespace mbx_error

// One mailbox's data (after the header) and its type.
struct MailboxMessage {
  uint8_t type = 0;
  std::vector<uint8_t> data;
};

// A mailbox error reply with `detail`.
MailboxMessage mailboxError(uint16_t detail);

// What a server knows about the request it serves.
struct MailboxContext {
  uint16_t alState = 0;        // AL state (0x0130 bits 0-3) when the request was taken
  size_t requestCapacity = 0;  // data bytes the write mailbox holds (its length - 6)
  size_t replyCapacity = 0;    // data bytes one reply may carry (read mailbox length - 6)
  uint64_t nowNs = 0;          // the ESC's clock when the request was taken
};

class MailboxServer {
 public:
  virtual ~MailboxServer() = default;
  // The mailbox type it serves (ecat::mbx::kType*).
  virtual uint8_t type() const = 0;
  // Whether it serves requests in `alState`; the default is PRE-OP, SAFE-OP and OP.
  virtual bool servesIn(uint16_t alState) const;
  // Serves one request: `data` holds the request's `length` data bytes (inside the buffer).
  // Appends the replies, each at most `context.replyCapacity` bytes.
  virtual void serve(const MailboxContext& context, const uint8_t* data, size_t length,
                     std::vector<MailboxMessage>& replies) = 0;
  // Appends messages the server sends on its own (emergencies); called on every mailbox step.
  virtual void unsolicited(std::vector<MailboxMessage>&) {}
  // After each request it served: carries what the request changed over to the rest of the
  // slave (a new PDO assignment to the AL checks).
  virtual void afterRequest(Esc&) {}
  // The slave went back to INIT: transfers in progress end.
  virtual void reset() {}
  // The slave was powered on again (memory at reset values): by default as back in INIT.
  virtual void poweredOn(Esc&) { reset(); }
};

// Faults of the mailbox itself. Each "next" fault acts once.
struct MailboxFaults {
  bool silent = false;         // requests are taken but never answered
  bool loseNextRead = false;   // the next read that empties the read mailbox gets no WKC
  bool wrongKindNext = false;  // the next reply goes out as another protocol's mailbox
};

class Mailbox final : public EscAccessHook {
 public:
  Mailbox() = default;

  // Adds the server for its type (replacing one of the same type).
  void addServer(std::unique_ptr<MailboxServer> server);
  // The server of `type`, or nullptr.
  MailboxServer* server(uint8_t type) const;
  // The SII-style protocol bits (ecat::mbx::kProtocol*) of the servers present.
  uint16_t protocols() const;

  // Wire accesses to the ESC that pass before the application takes a complete request (0: in
  // the access that completed it).
  void setTakeDelay(unsigned accesses) { takeDelay_ = accesses; }
  unsigned takeDelay() const { return takeDelay_; }
  MailboxFaults& faults() { return faults_; }

  // Queues a message of the slave's own and puts it out when the read mailbox is free.
  void post(Esc& esc, MailboxMessage message);
  // Runs the slave's mailbox step now (after in-process calls queued something).
  void service(Esc& esc);
  // Replies waiting behind the read mailbox.
  size_t queued() const { return outgoing_.size(); }
  const MailboxSync& sync() const { return sync_; }

  // EscAccessHook
  bool admitRead(Esc& esc, uint16_t address, size_t length) override;
  bool readDone(Esc& esc, uint16_t address, size_t length) override;
  bool admitWrite(Esc& esc, uint16_t address, size_t length) override;
  void writeDone(Esc& esc, uint16_t address, size_t length) override;
  void poweredOn(Esc& esc) override;

 private:
  void begin(Esc& esc);
  void refresh(Esc& esc);
  bool inInit(Esc& esc);
  void resetAll(Esc& esc);
  void takeRequest(Esc& esc);
  void dispatch(const MailboxContext& context, const std::vector<uint8_t>& request);
  void enqueue(MailboxMessage message);
  void placeNext(Esc& esc);
  void repeat(Esc& esc);

  std::vector<std::unique_ptr<MailboxServer>> servers_;
  MailboxSync sync_;
  MailboxFaults faults_;
  std::deque<std::vector<uint8_t>> outgoing_;  // whole mailboxes, header included
  std::vector<uint8_t> placed_;                // what the read mailbox holds now
  std::vector<uint8_t> lastRead_;              // what the master read last (for a repeat)
  unsigned takeDelay_ = 0;
  unsigned takeCountdown_ = 0;
  uint8_t lastRequestCounter_ = 0;
  uint8_t replyCounter_ = 0;
  bool initSeen_ = true;
};

// The mailbox installed on `esc`, or nullptr.
Mailbox* mailboxOf(const Esc& esc);

}  // namespace orvx::sim
