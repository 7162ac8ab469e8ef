#include "master/port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "master/byte_order.h"
#include "master/frame_builder.h"
#include "master/master_timing.h"
#include "master/reply_match.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr size_t kSourceWordAt = 8;  // second 16-bit word of the source MAC
constexpr size_t kEtherTypeAt = 12;
constexpr size_t kIndexAt = ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize + 1;
constexpr size_t kDummyFrameLength = 30;
constexpr uint8_t kIndexUseMask = 0xF0;  // the high nibble of a slot's index counts its claims
static_assert(kSlotCount == 16, "a slot number fills the low nibble of the index");
constexpr uint8_t kSourceMac[6] = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01};

void writeSourceWord(uint8_t* frame, uint16_t word) {
  frame[kSourceWordAt] = static_cast<uint8_t>(word >> 8);
  frame[kSourceWordAt + 1] = static_cast<uint8_t>(word);
}

uint16_t readSourceWord(const uint8_t* frame) {
  return static_cast<uint16_t>(frame[kSourceWordAt] << 8 | frame[kSourceWordAt + 1]);
}

uint16_t readEtherType(const uint8_t* frame) {
  return static_cast<uint16_t>(frame[kEtherTypeAt] << 8 | frame[kEtherTypeAt + 1]);
}

void writeEthernetHeader(uint8_t* frame) {
  std::memset(frame, 0xFF, 6);
  std::memcpy(frame + 6, kSourceMac, sizeof kSourceMac);
  frame[kEtherTypeAt] = static_cast<uint8_t>(ecat::kEtherType >> 8);
  frame[kEtherTypeAt + 1] = static_cast<uint8_t>(ecat::kEtherType);
}

void setAllStates(PortSide& side, FrameSlotState state) {
  for (auto& slotState : side.slotStates) slotState.store(state);
}

PortSide& sideOf(NetPort& port, bool secondary) {
  return secondary ? port.redundant->side : port.primary;
}

bool isRedundant(const NetPort& port) {
  return port.redundancyMode == 1 && port.redundant != nullptr && port.redundant->side.link;
}

// Our frames carry the primary's source word; with redundancy the secondary's dummy frame
// comes back too (at the primary with the ring closed, at the secondary with it broken).
bool isOurSource(const NetPort& port, uint16_t word) {
  return word == kPrimarySourceWord || (word == kSecondarySourceWord && isRedundant(port));
}

// Stores the frame in the temporary buffer as the reply of `slot` when it is one: the slot's
// datagrams (or the dummy frame's) as they were sent, with the slot's current index. It is kept
// as it arrived, padding included; its working counter follows its own datagrams.
int storeReply(NetPort& port, PortSide& side, int slot, FrameSlotState newState) {
  const uint16_t source = readSourceWord(side.tempBuffer);
  if (!isOurSource(port, source)) return kOtherFrame;
  const bool dummy = source == kSecondarySourceWord;
  const uint8_t* request = dummy ? port.dummyFrame : port.transmitBuffers[slot];
  const size_t requestLength = dummy ? port.dummyLength : port.transmitLengths[slot];
  if (!isReplyTo(request, requestLength, port.slotIndex[slot], side.tempBuffer, side.tempLength)) {
    return kOtherFrame;
  }
  const size_t stored = side.tempLength - ecat::kEthernetHeaderSize;
  const uint8_t* frame = side.tempBuffer + ecat::kEthernetHeaderSize;
  const int workingCounter = trailingWorkingCounter(frame, stored);
  if (workingCounter < 0) return kOtherFrame;
  std::memcpy(side.receiveBuffers[slot], frame, stored);
  side.receiveLengths[slot] = stored;
  side.receivedSource[slot] = source;
  side.slotStates[slot].store(newState, std::memory_order_release);
  return workingCounter;
}

// Fetches one frame from the adapter and files it: the awaited slot's reply, a reply parked for
// another slot that is waiting, or nothing. Caller holds the receive lock.
int fetchFrame(NetPort& port, PortSide& side, int slot) {
  const int length = side.link ? side.link->receive(side.tempBuffer, kFrameBufferSize) : -1;
  if (length < 1) {
    side.tempLength = 0;
    return kNothingReceived;
  }
  side.tempLength = std::min<size_t>(static_cast<size_t>(length), kFrameBufferSize);
  if (side.tempLength <= kIndexAt || readEtherType(side.tempBuffer) != ecat::kEtherType) {
    return kOtherFrame;
  }
  const int owner = side.tempBuffer[kIndexAt] & (kSlotCount - 1);
  if (side.slotStates[owner].load(std::memory_order_acquire) != FrameSlotState::Sent) {
    return kOtherFrame;
  }
  if (owner == slot) return storeReply(port, side, slot, FrameSlotState::Complete);
  storeReply(port, side, owner, FrameSlotState::Received);
  return kOtherFrame;
}

// A wait first spins for this long, which catches a reply that is on its way at once, then
// sleeps in the link in short slices (replies another thread files for it arrive without waking
// it). A real-time thread that only spun could starve the kernel's packet delivery on its
// processor, the very delivery it waits for.
constexpr uint64_t kSpinMicros = 30;
constexpr uint32_t kWaitSliceMicros = 50;

// Nothing was waiting on the adapter: once the spin is over, sleep in the link until a frame may
// be there.
void awaitFrames(NetPort& port, bool secondary, uint64_t waitingSince) {
  if (port.clock->nowMicros() - waitingSince < kSpinMicros) return;
  PortSide& side = sideOf(port, secondary);
  if (side.link) side.link->awaitFrame(kWaitSliceMicros);
}

int receiveOnce(NetPort& port, int slot, bool secondary, const DeadlineTimer& deadline) {
  const uint64_t waitingSince = port.clock->nowMicros();
  for (;;) {
    const int result = receiveSlot(port, slot, secondary);
    if (result >= 0 || timerExpired(deadline)) return result;
    if (result == kNothingReceived) awaitFrames(port, secondary, waitingSince);
  }
}

// Ring broken: the secondary adapter sends the frame on towards the slaves the primary's frame
// could not reach, continuing from what the primary's reply already carries. The slot's own
// frame stays as it was built, for a repeat of the whole exchange.
int resendOnSecondary(NetPort& port, int slot, bool primaryReplied) {
  PortSide& secondary = port.redundant->side;
  const size_t length = port.transmitLengths[slot];
  secondary.slotStates[slot].store(FrameSlotState::Sent, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(port.transmitLock);
    uint8_t* frame = port.redundant->continuation;
    std::memcpy(frame, port.transmitBuffers[slot], length);
    if (primaryReplied) {
      std::memcpy(frame + ecat::kEthernetHeaderSize, port.primary.receiveBuffers[slot],
                  length - ecat::kEthernetHeaderSize);
    }
    if (secondary.link->send(frame, length) != 0) {
      secondary.slotStates[slot].store(FrameSlotState::Allocated);
    }
  }
  DeadlineTimer window(*port.clock);
  timerStart(window, timeoutReturn);
  const int result = receiveOnce(port, slot, true, window);
  if (result >= 0) {
    std::memcpy(port.primary.receiveBuffers[slot], secondary.receiveBuffers[slot],
                secondary.receiveLengths[slot]);
    port.primary.receiveLengths[slot] = secondary.receiveLengths[slot];
  }
  return result;
}

// The secondary adapter's frame: a broadcast read of 2 bytes at register 0 whose index is set
// per send, so that the primary adapter learns whether the ring is closed.
void buildDummyFrame(NetPort& port) {
  constexpr uint16_t kDataLength = 2;
  uint8_t* frame = port.dummyFrame;
  writeSourceWord(frame, kSecondarySourceWord);
  writeLe16(frame + ecat::kEthernetHeaderSize, ecat::kFrameTypeDatagrams +
                                                   ecat::kDatagramHeaderSize + kDataLength +
                                                   ecat::kWorkingCounterSize);
  uint8_t* datagram = frame + ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize;
  std::memset(datagram, 0, ecat::kDatagramHeaderSize + kDataLength + ecat::kWorkingCounterSize);
  datagram[ecat::kDatagramCommand] = ecat::kBrd;
  writeLe16(datagram + ecat::kDatagramLength, kDataLength);
  port.dummyLength = kDummyFrameLength;
}

int combineRedundantReplies(NetPort& port, int slot, int primary, int secondary) {
  const uint16_t p = primary >= 0 ? port.primary.receivedSource[slot] : 0;
  const uint16_t s = secondary >= 0 ? port.redundant->side.receivedSource[slot] : 0;
  if (p == kSecondarySourceWord && s == kPrimarySourceWord) {
    // Closed ring: our frame went all the way round and came back on the secondary adapter.
    std::memcpy(port.primary.receiveBuffers[slot], port.redundant->side.receiveBuffers[slot],
                port.redundant->side.receiveLengths[slot]);
    port.primary.receiveLengths[slot] = port.redundant->side.receiveLengths[slot];
    return secondary;
  }
  if (s == kSecondarySourceWord && (p == 0 || p == kPrimarySourceWord)) {
    return resendOnSecondary(port, slot, p == kPrimarySourceWord);
  }
  return primary;
}

}  // namespace

int openPort(NetPort& port, const char* name, bool secondary) {
  if (secondary && port.redundant == nullptr) return 0;
  PortSide& side = sideOf(port, secondary);
  side.link.reset();
  if (secondary) port.redundancyMode = 1;
  setAllStates(side, FrameSlotState::Empty);
  side.link = linkProvider().open(name ? name : "");
  if (!side.link) {
    std::printf("interface %s could not open with pcap\n", name ? name : "");
    std::fflush(stdout);
    return 0;
  }
  for (auto& buffer : port.transmitBuffers) writeEthernetHeader(buffer);
  writeEthernetHeader(port.dummyFrame);
  // The first claim of each slot gives it the slot number itself as index.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    port.slotIndex[slot] = static_cast<uint8_t>(kIndexUseMask | slot);
  }
  setAllStates(port.primary, FrameSlotState::Empty);
  return 1;
}

int openRedundant(NetPort& port, RedundantPort& redundant, const char* primaryName,
                  const char* secondaryName) {
  port.redundant = &redundant;
  openPort(port, primaryName, false);
  const int result = openPort(port, secondaryName, true);
  buildDummyFrame(port);
  return result;
}

void closePort(NetPort& port) {
  port.primary.link.reset();
  if (port.redundant != nullptr) port.redundant->side.link.reset();
  port.redundancyMode = 0;
}

int claimSlot(NetPort& port) {
  DeadlineTimer deadline(*port.clock);
  timerStart(deadline, timeoutSafe);
  do {
    {
      std::lock_guard<std::mutex> lock(port.slotLock);
      int slot = port.lastSlot;
      for (int step = 0; step < kSlotCount; ++step) {
        slot = (slot + 1) % kSlotCount;
        if (port.primary.slotStates[slot].load() != FrameSlotState::Empty) continue;
        releaseSlot(port, slot, FrameSlotState::Allocated);
        port.slotIndex[slot] =
            static_cast<uint8_t>(((port.slotIndex[slot] + kSlotCount) & kIndexUseMask) | slot);
        port.lastSlot = slot;
        return slot;
      }
    }
    port.clock->sleepFor(20);
  } while (!timerExpired(deadline));
  return kNoSlot;
}

void releaseSlot(NetPort& port, int slot, FrameSlotState state) {
  if (slot < 0 || slot >= kSlotCount) return;
  // A receiver that is storing a reply into this slot (under the receive lock) finishes first,
  // so that nothing of this exchange reaches the slot once it is handed back.
  std::unique_lock<std::mutex> storing(port.receiveLock, std::defer_lock);
  if (state == FrameSlotState::Empty) storing.lock();
  port.primary.slotStates[slot].store(state, std::memory_order_release);
  if (port.redundancyMode == 1 && port.redundant != nullptr) {
    port.redundant->side.slotStates[slot].store(state, std::memory_order_release);
  }
}

// A failed send leaves the slot with its claimer (Allocated), who still owns it: the wait then
// simply times out.
int sendSlot(NetPort& port, int slot) {
  if (slot < 0 || slot >= kSlotCount || !port.primary.link) return -1;
  port.primary.slotStates[slot].store(FrameSlotState::Sent, std::memory_order_release);
  const int result =
      port.primary.link->send(port.transmitBuffers[slot], port.transmitLengths[slot]);
  if (result != 0) port.primary.slotStates[slot].store(FrameSlotState::Allocated);
  if (isRedundant(port)) {
    std::lock_guard<std::mutex> lock(port.transmitLock);
    PortSide& secondary = port.redundant->side;
    port.dummyFrame[kIndexAt] = port.slotIndex[slot];
    secondary.slotStates[slot].store(FrameSlotState::Sent, std::memory_order_release);
    if (secondary.link->send(port.dummyFrame, port.dummyLength) != 0) {
      secondary.slotStates[slot].store(FrameSlotState::Allocated);
    }
  }
  return result;
}

int receiveSlot(NetPort& port, int slot, bool secondary) {
  if (slot < 0 || slot >= kSlotCount || (secondary && port.redundant == nullptr)) {
    return kNothingReceived;
  }
  PortSide& side = sideOf(port, secondary);
  if (side.slotStates[slot].load(std::memory_order_acquire) == FrameSlotState::Received) {
    side.slotStates[slot].store(FrameSlotState::Complete);
    return trailingWorkingCounter(side.receiveBuffers[slot], side.receiveLengths[slot]);
  }
  std::lock_guard<std::mutex> lock(port.receiveLock);
  return fetchFrame(port, side, slot);
}

int waitSlot(NetPort& port, int slot, const DeadlineTimer& deadline) {
  const bool redundant = isRedundant(port);
  int primary = kNothingReceived;
  int secondary = redundant ? kNothingReceived : 0;
  const uint64_t waitingSince = port.clock->nowMicros();
  for (;;) {
    if (primary < 0) primary = receiveSlot(port, slot, false);
    if (redundant && secondary < 0) secondary = receiveSlot(port, slot, true);
    if ((primary >= 0 && secondary >= 0) || timerExpired(deadline)) break;
    // A frame that was not ours may have others behind it: look again at once.
    if (primary != kOtherFrame && secondary != kOtherFrame)
      awaitFrames(port, primary >= 0, waitingSince);
  }
  if (!redundant) return primary;
  return combineRedundantReplies(port, slot, primary, secondary);
}

int exchangeSlot(NetPort& port, int slot, uint32_t timeout) {
  DeadlineTimer deadline(*port.clock);
  timerStart(deadline, timeout);
  int result;
  do {
    sendSlot(port, slot);
    DeadlineTimer window(*port.clock);
    timerStart(window, std::min(timeout, timeoutReturn));
    result = waitSlot(port, slot, window);
  } while (result < 0 && !timerExpired(deadline));
  return result;
}

}  // namespace orvx
