/*
 * Builds the fixed set of exchanges that the port fuzz target and the corpus recorder both wait
 * on. Three claimed slots are sent with read datagrams, followed by one process-data cycle of
 * group 0. That cycle is backed by a static 24-byte image split evenly between outputs and inputs.
 * sendPortExchanges expects a freshly opened port and comes before any receive.
 * finishPortExchanges runs the process-data receive first, then releases every slot as Empty.
 */
#include "tests/fuzz/port_exchanges.h"

#include "master/datagram_services.h"
#include "master/frame_builder.h"
#include "master/port.h"
#include "master/process_data.h"

namespace orvx::fuzz {
namespace {

constexpr uint32_t kImageBytes = 24;
constexpr uint16_t kDcSlave = 1;
uint8_t image[kImageBytes];
int64_t dcTime;

void setUpGroup(MasterContext& context) {
  GroupRecord& group = context.groups[0];
  group = GroupRecord{};
  group.outputBytes = kImageBytes / 2;
  group.outputs = image;
  group.inputBytes = kImageBytes / 2;
  group.inputs = image + kImageBytes / 2;
  group.segmentCount = 1;
  group.segmentSizes[0] = kImageBytes;
  group.hasDc = true;
  group.dcNext = kDcSlave;
  context.slaves[kDcSlave].configuredAddress = 0x1001;
  context.dcTime = &dcTime;
  // Cleared on every call, so each run's process data starts from an empty frame index stack.
  context.indexStack = FrameIndexStack{};
}

}  // namespace

void sendPortExchanges(MasterContext& context, int (&slots)[kPortExchanges]) {
  NetPort& port = *context.port;
  for (int& slot : slots) slot = claimSlot(port);
  buildDatagram(port, slots[0], ecat::kFprd, 0x1001, 0x080D, 2, nullptr);
  buildDatagram(port, slots[1], ecat::kAprd, 0, ecat::reg::kAlStatus, 1, nullptr);
  appendDatagram(port, slots[1], ecat::kFprd, false, 0x1002, ecat::reg::kAlStatus, 6, nullptr);
  buildDatagram(port, slots[2], ecat::kBrd, 0, ecat::reg::kType, 1, nullptr);
  for (const int slot : slots) sendSlot(port, slot);
  setUpGroup(context);
  sendProcessData(context, 0, false);
}

void receiveForExchanges(MasterContext& context, const int (&slots)[kPortExchanges],
                         bool secondary) {
  // Each slot gets exactly one receive attempt per call on the chosen adapter.
  for (const int slot : slots) receiveSlot(*context.port, slot, secondary);
}

void finishPortExchanges(MasterContext& context, const int (&slots)[kPortExchanges]) {
  receiveProcessData(context, 0, 0);
  for (const int slot : slots) releaseSlot(*context.port, slot, FrameSlotState::Empty);
}

}  // namespace orvx::fuzz
