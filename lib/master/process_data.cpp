/*
 * Puts one cycle of a group's process image on the wire and collects it back. The datagram plans
 * are templates over a sink, so the same walk over the group's segments either sends frames
 * (CycleSender) or only counts them (FrameCounter). Each sent frame is pushed on the context's
 * index stack with its slot, reply target and length. receiveProcessData works through that stack
 * in push order, waits for each slot, copies replies into the image and releases every slot. A new
 * send first releases whatever the stack still holds, so a second send without a receive in
 * between drops the first send's replies.
 */
#include "master/process_data.h"

#include <algorithm>
#include <cstring>

#include "master/byte_order.h"
#include "master/frame_builder.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr uint16_t kDcTimeLength = 8;

struct CycleSender {
  MasterContext& context;
  const GroupRecord& group;
  bool dcPending;  // the DC time datagram still has to ride on a frame

  // Sends one logical datagram of `length` bytes at logical address `address`; the image part
  // its reply is copied to is `target`. Returns false when no further frame can be sent.
  bool send(uint8_t command, uint32_t address, uint32_t length, uint8_t* data, uint8_t* target) {
    FrameIndexStack& stack = context.indexStack;
    // The stack bounds the frames in flight; once it is full the cycle stops here and the rest of
    // the image is not sent this cycle.
    if (stack.pushed >= kMaxIndexStack) return false;
    NetPort& port = *context.port;
    const int slot = claimSlot(port);
    if (slot == kNoSlot) return false;
    if (!buildDatagram(port, slot, command, static_cast<uint16_t>(address),
                       static_cast<uint16_t>(address >> 16), static_cast<uint16_t>(length), data)) {
      releaseSlot(port, slot, FrameSlotState::Empty);
      return false;
    }
    // The DC datagram goes after the logical one, so the first working counter stays right after
    // the first datagram's data, where collectReply reads it.
    if (dcPending) addDcDatagram(slot, length);
    // The send result is not checked: a failed send leaves the slot Allocated, and
    // receiveProcessData then times out on it and releases it.
    sendSlot(port, slot);
    stack.slot[stack.pushed] = static_cast<uint8_t>(slot);
    stack.data[stack.pushed] = target;
    stack.length[stack.pushed] = static_cast<uint16_t>(length);
    stack.pushed++;
    return true;
  }

  void addDcDatagram(int slot, uint32_t firstLength) {
    // FRMW of the DC system time to the station of slave group.dcNext; no data is given, and the 8
    // reply bytes are read back at the returned offset.
    const uint16_t station = context.slaves[group.dcNext].configuredAddress;
    context.dcTimeOffset = appendDatagram(*context.port, slot, ecat::kFrmw, false, station,
                                          ecat::reg::kDcSystemTime, kDcTimeLength, nullptr);
    context.dcFirstLength = static_cast<uint16_t>(firstLength);
    dcPending = false;
  }
};

// Counts the frames a cycle would send.
struct FrameCounter {
  int frames = 0;
  // It never refuses, so every non-empty piece is counted, even past kMaxIndexStack.
  bool send(uint8_t, uint32_t, uint32_t, uint8_t*, uint8_t*) {
    ++frames;
    return true;
  }
};

// The datagrams of one cycle go to `sink` (a CycleSender or a FrameCounter) in the order they are
// sent, until it refuses one.
template <class Sink>
void sendReadWrite(Sink& sender, const GroupRecord& group, uint32_t length,
                   uint32_t overlapOffset) {
  uint8_t* data = group.outputBytes > 0 ? group.outputs : group.inputs;
  if (group.outputBytes == 0) overlapOffset = 0;
  uint32_t address = group.logicalStart;
  uint32_t sent = 0;
  // One LRW per segment, cut to what is left: segments {12, 8} and length 16 give 12 bytes at
  // logicalStart, then 4 at logicalStart + 12.
  for (int s = 0; sent < length && s < group.segmentCount; ++s) {
    const uint32_t piece = std::min(group.segmentSizes[s], length - sent);
    if (piece == 0) continue;
    if (!sender.send(ecat::kLrw, address, piece, data, data + overlapOffset)) return;
    address += piece;
    data += piece;
    sent += piece;
  }
}

template <class Sink>
void sendInputsThenOutputs(Sink& sender, const GroupRecord& group) {
  // Reads start inputOffset bytes into segment inputSegment: with segments {20, 20}, inputSegment
  // 1, inputOffset 10 and 10 input bytes, one 10-byte LRD is sent.
  uint32_t address = group.logicalStart + group.outputBytes;
  uint8_t* data = group.inputs;
  uint32_t rest = group.inputBytes;
  for (int s = group.inputSegment; rest > 0 && s < group.segmentCount; ++s) {
    const uint32_t size =
        s == group.inputSegment ? group.segmentSizes[s] - group.inputOffset : group.segmentSizes[s];
    const uint32_t piece = std::min(size, rest);
    if (piece == 0) continue;
    // A refused read returns here, so no write of this cycle is sent.
    if (!sender.send(ecat::kLrd, address, piece, nullptr, data)) return;
    address += piece;
    data += piece;
    rest -= piece;
  }
  address = group.logicalStart;
  data = group.outputs;
  rest = group.outputBytes;
  for (int s = 0; rest > 0 && s < group.segmentCount; ++s) {
    const uint32_t piece = std::min(group.segmentSizes[s], rest);
    if (piece == 0) continue;
    if (!sender.send(ecat::kLwr, address, piece, data, data)) return;
    address += piece;
    data += piece;
    rest -= piece;
  }
}

// Bytes one cycle moves: outputs and inputs, or the larger of them when they overlap.
uint32_t cycleLength(const GroupRecord& group, bool overlap) {
  return overlap ? std::max(group.outputBytes, group.inputBytes)
                 : group.outputBytes + group.inputBytes;
}

template <class Sink>
void sendCycle(Sink& sink, const GroupRecord& group, bool overlap) {
  const uint32_t length = cycleLength(group, overlap);
  // With blockLrw set, `overlap` has no effect.
  if (group.blockLrw == 0) {
    sendReadWrite(sink, group, length, overlap ? group.outputBytes : 0);
  } else {
    sendInputsThenOutputs(sink, group);
  }
}

// Frames of an earlier send that was never received would hold their slots for ever.
void releasePending(MasterContext& context) {
  FrameIndexStack& stack = context.indexStack;
  for (int i = stack.pulled; i < stack.pushed; ++i) {
    releaseSlot(*context.port, stack.slot[i], FrameSlotState::Empty);
  }
  stack.pushed = stack.pulled = 0;
}

// Takes one reply into the image; returns its share of the working counter.
int collectReply(MasterContext& context, int entry, bool dcFrame) {
  FrameIndexStack& stack = context.indexStack;
  const uint8_t* reply = slotReply(*context.port, stack.slot[entry]);
  const uint8_t command = reply[ecat::kEcatHeaderSize + ecat::kDatagramCommand];
  const uint16_t length = dcFrame ? context.dcFirstLength : stack.length[entry];
  // Only the first datagram's counter is summed; the DC datagram's counter is not counted.
  const int workingCounter = readLe16(reply + kFirstDataOffset + length);
  if (dcFrame && context.dcTime != nullptr) {
    *context.dcTime = static_cast<int64_t>(readLe64(reply + context.dcTimeOffset));
  }
  if (command == ecat::kLwr) return 2 * workingCounter;
  // A zero counter leaves this part of the image with its old bytes.
  if (workingCounter > 0 && stack.data[entry] != nullptr) {
    std::memcpy(stack.data[entry], reply + kFirstDataOffset, length);
  }
  return workingCounter;
}

}  // namespace

int sendProcessData(MasterContext& context, uint8_t group, bool overlap) {
  if (group >= kMaxGroups) return 0;
  const GroupRecord& record = context.groups[group];
  if (cycleLength(record, overlap) == 0 || record.segmentCount == 0) return 0;
  releasePending(context);
  CycleSender sender{context, record, record.hasDc && record.dcNext != 0};
  sendCycle(sender, record, overlap);
  return 1;
}

int processDataFrames(MasterContext& context, uint8_t group) {
  if (group >= kMaxGroups) return 0;
  FrameCounter counter;
  sendCycle(counter, context.groups[group], false);
  return counter.frames;
}

int receiveProcessData(MasterContext& context, uint8_t group, uint32_t timeout) {
  if (group >= kMaxGroups) return -1;
  const bool dcGroup = context.groups[group].hasDc && context.groups[group].dcNext != 0;
  FrameIndexStack& stack = context.indexStack;
  int total = 0;
  bool valid = false;
  for (int entry = stack.pulled; entry < stack.pushed; ++entry) {
    // Each frame gets its own full timeout, so three lost frames can make one call wait three
    // times `timeout`.
    const DeadlineTimer deadline(context.clock(), timeout);
    const int slot = stack.slot[entry];
    if (waitSlot(*context.port, slot, deadline) >= 0) {
      total += collectReply(context, entry, dcGroup && entry == 0);
      valid = true;
    }
    releaseSlot(*context.port, slot, FrameSlotState::Empty);
  }
  stack.pushed = stack.pulled = 0;
  // A partial cycle returns the sum of the frames that did arrive.
  return valid ? total : -1;
}

}  // namespace orvx
