// The FoE server of a slave: file writes in BOOT, as a firmware download reaches a device. FoE
// data after the mailbox header (EtherCAT standard): opcode, a reserved byte, a 32-bit field
// (password, packet number or error code; busy: 16-bit done and entire), then the file name,
// the data or an error text. A data packet shorter than the write mailbox allows (its length
// - 12) ends the file; a file of an exact multiple ends with an empty packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/mailbox.h"

namespace orvx::sim {

namespace foe_error {
inline constexpr uint32_t kNotDefined = 0x8000;
inline constexpr uint32_t kNotFound = 0x8001;
inline constexpr uint32_t kAccessDenied = 0x8002;
inline constexpr uint32_t kDiskFull = 0x8003;
inline constexpr uint32_t kIllegal = 0x8004;
inline constexpr uint32_t kPacketNumber = 0x8005;
}  // namespace foe_error

struct FoeFile {
  std::string name;
  uint32_t password = 0;
  std::vector<uint8_t> data;
  bool complete = false;  // the end-of-file packet arrived
};

// Faults of the FoE server; the "next" ones act once.
struct FoeFaults {
  uint32_t errorNext = 0;     // the next data packet is answered with this error code (0: off)
  unsigned busyPackets = 0;   // this many data packets are answered "busy" and not taken
  bool wrongAckNext = false;  // the next acknowledge names the packet after the one received
  // The next write: its data packets are answered "busy" and not taken for this long after its
  // request (a bootloader erasing its flash), 0: off.
  uint32_t busyForMs = 0;
  // The next write breaks off at the first data packet that would take the file past this many
  // bytes: that packet is answered with `abortCode`.
  std::optional<size_t> abortAfter;
  uint32_t abortCode = foe_error::kNotDefined;
};

struct FoeOptions {
  std::vector<std::string> acceptedNames;  // names a write may use; empty: any non-empty name
  uint32_t password = 0;                   // required password; 0: any
  size_t maxFileSize = 16u << 20;
};

class FoeServer final : public MailboxServer {
 public:
  explicit FoeServer(FoeOptions options = {}) : options_(std::move(options)) {}

  FoeOptions& options() { return options_; }
  FoeFaults& faults() { return faults_; }
  // The file of the last write request (complete or still arriving); nullptr before any.
  const FoeFile* file() const { return hasFile_ ? &file_ : nullptr; }
  // Whether the device runs the last file: it arrived complete and the device was powered on
  // since (see firmware.h).
  bool installed() const { return installed_; }

  uint8_t type() const override;
  // FoE answers in every state with a mailbox (outside BOOT with "access denied").
  bool servesIn(uint16_t alState) const override;
  void serve(const MailboxContext& context, const uint8_t* data, size_t length,
             std::vector<MailboxMessage>& replies) override;
  void reset() override { receiving_ = false; }
  // A file that arrived complete becomes the device's firmware.
  void poweredOn(Esc& esc) override;

 private:
  MailboxMessage writeRequest(const MailboxContext& context, const uint8_t* data, size_t length);
  MailboxMessage dataPacket(const MailboxContext& context, const uint8_t* data, size_t length);
  std::optional<MailboxMessage> packetFault(const MailboxContext& context, size_t size);
  MailboxMessage acknowledge(uint32_t packet);

  FoeOptions options_;
  FoeFaults faults_;
  FoeFile file_;
  bool hasFile_ = false;
  bool receiving_ = false;
  bool installed_ = false;
  uint32_t expected_ = 0;  // packet number of the next data packet
  uint64_t busyUntilNs_ = 0;
};

// An FoE error mailbox (opcode 5) with `code` and a text, cut to `capacity` data bytes.
MailboxMessage foeError(uint32_t code, const std::string& text, size_t capacity);

// CRC-32 (IEEE 802.3) of `data`, as the control channel reports a received file.
uint32_t crc32(const std::vector<uint8_t>& data);

}  // namespace orvx::sim
