// The master's network port: one adapter (or a redundant pair), sixteen frame slots, and the
// exchange of EtherCAT frames matched to their slot by the datagram index.
//
// Threading: any thread may claim a slot and exchange it; slot claim runs under the slot lock,
// the redundant dummy send under the transmit lock, fetching a frame from an adapter under the
// receive lock (one for both adapters). A frame fetched by one thread for another thread's slot
// is parked in that slot (`Received`) so the other thread finds it without touching the adapter.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "master/ethercat_protocol.h"
#include "master/frame_link.h"
#include "platform/clock.h"

namespace orvx {

inline constexpr int kSlotCount = 16;
inline constexpr size_t kFrameBufferSize = ecat::kMaxFrameSize;
// Data bytes of one datagram that alone fills a frame.
inline constexpr size_t kMaxDatagramData = kFrameBufferSize - ecat::kEthernetHeaderSize -
                                           ecat::kEcatHeaderSize - ecat::kDatagramHeaderSize -
                                           ecat::kWorkingCounterSize;

// Second 16-bit word of the source MAC: marks which adapter sent a frame.
inline constexpr uint16_t kPrimarySourceWord = 0x0101;
inline constexpr uint16_t kSecondarySourceWord = 0x0404;

// Results of the receive and wait operations besides a working counter (0..65535).
inline constexpr int kNothingReceived = -1;
inline constexpr int kOtherFrame = -2;
// Result of a claim when no slot became free in time.
inline constexpr int kNoSlot = -1;

enum class FrameSlotState : uint32_t {
  Empty = 0,
  Allocated = 1,
  Sent = 2,
  Received = 3,  // reply stored while another slot was being waited for
  Complete = 4,
};

// The receive side of one adapter. Received frames are stored without their Ethernet header,
// so the EtherCAT header is at offset 0 and the first datagram's data at offset 12.
struct PortSide {
  std::unique_ptr<FrameLink> link;
  uint8_t receiveBuffers[kSlotCount][kFrameBufferSize]{};
  size_t receiveLengths[kSlotCount]{};
  std::atomic<FrameSlotState> slotStates[kSlotCount]{};
  uint16_t receivedSource[kSlotCount]{};
  uint8_t tempBuffer[kFrameBufferSize]{};
  size_t tempLength = 0;
};

// The second adapter of a redundant ring: its own receive side; it sends the primary's frames,
// and with the ring broken the primary's reply as its own frame.
struct RedundantPort {
  PortSide side;
  uint8_t continuation[kFrameBufferSize]{};
};

struct NetPort {
  PortSide primary;
  uint8_t transmitBuffers[kSlotCount][kFrameBufferSize]{};
  size_t transmitLengths[kSlotCount]{};
  // The datagram index of each slot's exchange: the slot number, and in the high nibble how
  // often the slot was claimed, so that a late reply to an earlier exchange in the same slot
  // does not pass for the reply to the current one.
  uint8_t slotIndex[kSlotCount]{};
  uint8_t dummyFrame[kFrameBufferSize]{};
  size_t dummyLength = 0;
  int lastSlot = 0;
  int redundancyMode = 0;  // 0 one adapter, 1 two adapters
  RedundantPort* redundant = nullptr;
  // Every wait of the port and of the master above it (timeouts, retry pauses, polls) runs on
  // this clock.
  Clock* clock = &systemClock();
  std::mutex slotLock;
  std::mutex transmitLock;
  std::mutex receiveLock;
};

// Opens the adapter `name` on the primary side, or, with `secondary`, on the redundant side
// (which needs port.redundant set). Returns 1 on success; 0 on failure, after printing
// "interface <name> could not open with pcap".
int openPort(NetPort& port, const char* name, bool secondary);
// Opens both adapters of a redundant ring; the result is that of the secondary open.
int openRedundant(NetPort& port, RedundantPort& redundant, const char* primaryName,
                  const char* secondaryName);
// Closes both adapters. Callers must have stopped every exchange first.
void closePort(NetPort& port);

// Claims a free slot (state Allocated) in circular order and gives it the next datagram index;
// waits up to timeoutSafe for one to be released when all sixteen are in use. The slot stays the
// claimer's until it releases it to Empty. Returns the slot number or kNoSlot.
int claimSlot(NetPort& port);
// Sets the slot's state on both adapters. Releasing to Empty hands the slot back: replies to its
// exchange that come later are dropped.
void releaseSlot(NetPort& port, int slot, FrameSlotState state);
// Sends the slot's frame (and, with redundancy, the dummy frame on the secondary adapter).
// Returns 0 when the primary send succeeded, -1 otherwise (the slot stays Allocated).
int sendSlot(NetPort& port, int slot);
// Fetches at most one frame from one adapter. Returns the slot's working counter when its reply
// is (or already was) there, kNothingReceived when no frame waited, kOtherFrame otherwise. A
// frame is a slot's reply only when it carries the slot's datagrams as they were sent (see
// reply_match.h); it is stored as received, padding included.
int receiveSlot(NetPort& port, int slot, bool secondary);
// Waits for the slot's reply until `deadline`; redundancy-aware. Returns the working counter or
// a negative value.
int waitSlot(NetPort& port, int slot, const DeadlineTimer& deadline);
// Sends and waits, repeating the send while no reply came and `timeout` (µs) has not passed.
// The slot is not released. Returns the working counter or a negative value.
int exchangeSlot(NetPort& port, int slot, uint32_t timeout);

// Received frame of a slot (EtherCAT header at offset 0).
inline const uint8_t* slotReply(const NetPort& port, int slot) {
  return port.primary.receiveBuffers[slot];
}

}  // namespace orvx
