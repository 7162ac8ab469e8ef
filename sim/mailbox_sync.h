// The ESC side of the mailbox handshake: which sync managers are mailboxes, their "mailbox
// full" status bits, the repeat request and its acknowledge. Registers as the EtherCAT standard
// lays them out: SM n at 0x0800 + 8n, control byte mode bits 0-1 = 10b for a mailbox, direction
// bits 2-3 (01b: the master writes), status bit 3 "mailbox full", activate bit 0 "enable" and
// bit 1 "repeat request", PDI control bit 1 "repeat acknowledge".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvx::sim {

class Esc;

// A mailbox buffer as the SM registers configure it. `valid` when an enabled SM of mailbox type
// with a length of at least a mailbox header exists for that direction.
struct MailboxArea {
  bool valid = false;
  uint8_t sm = 0;
  uint16_t start = 0;
  uint16_t length = 0;
  uint8_t control = 0;
  bool operator==(const MailboxArea&) const = default;
};

// True when a wire access of `length` bytes at `address` (wrapping at 64 KiB) touches any of the
// `count` bytes from `first` on.
bool accessTouches(uint16_t address, size_t length, uint32_t first, uint32_t count);

class MailboxSync {
 public:
  // Re-reads the SM registers. An area whose configuration changed starts empty, as an ESC
  // resets a sync manager that the master reconfigures. Returns true when either area changed.
  bool refresh(Esc& esc);

  const MailboxArea& writeArea() const { return write_; }  // master -> slave (SM0 normally)
  const MailboxArea& readArea() const { return read_; }    // slave -> master (SM1 normally)
  bool ready() const { return write_.valid && read_.valid; }

  bool full(const Esc& esc, const MailboxArea& area) const;
  // Sets or clears "mailbox full". The read mailbox also shows it as its SM event (0x0210 bit
  // 4 + n) when its control byte asks for an ECAT event (bit 5), so a master can poll the
  // datagrams' IRQ field instead of the status register.
  void setFull(Esc& esc, const MailboxArea& area, bool full);

  bool touches(const MailboxArea& area, uint16_t address, size_t length) const;
  // True when the access touches the last byte of the area: the byte that completes a write or
  // a read of the buffer.
  bool completes(const MailboxArea& area, uint16_t address, size_t length) const;
  // True when the access touches the register block of one of the mailbox SMs.
  bool touchesRegisters(uint16_t address, size_t length) const;

  // Copies the write mailbox out and marks it empty.
  std::vector<uint8_t> take(Esc& esc);
  // Writes `mailbox` (at most the area's length) into the read mailbox, zero-fills the rest and
  // marks it full.
  void place(Esc& esc, const std::vector<uint8_t>& mailbox);

  // True once per toggle of the repeat request bit of the read mailbox's SM.
  bool repeatRequested(const Esc& esc);
  // Makes the repeat acknowledge bit equal to the request bit.
  void acknowledgeRepeat(Esc& esc);

 private:
  MailboxArea write_;
  MailboxArea read_;
  bool repeatSeen_ = false;
};

}  // namespace orvx::sim
