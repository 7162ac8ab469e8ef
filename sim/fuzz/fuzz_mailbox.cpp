// Any bytes as mailboxes into a slave with CoE, FoE and SoE. The first bytes choose the
// mailbox sizes, the AL state and some handshake events (repeat request, a lost read, a take
// delay); the rest is cut into mailboxes written through SM0, each followed by reading SM1 empty.
// The slave persists across inputs, like a real one, so transfers in progress carry over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/device_model.h"
#include "sim/esc.h"
#include "sim/mailbox_device.h"

namespace {

using namespace orvx::sim;

constexpr uint16_t kOutStart = 0x1000;
constexpr uint16_t kInStart = 0x1600;
constexpr uint16_t kStates[] = {ecat::al::kInit, ecat::al::kPreOp, ecat::al::kBoot,
                                ecat::al::kSafeOp, ecat::al::kOp};

Esc& slave() {
  static Esc esc = [] {
    Esc e{EscIdentity{}};
    attachMailbox(e, *findDeviceModel("coe"));
    return e;
  }();
  return esc;
}

void setSm(Esc& esc, uint8_t sm, uint16_t start, uint16_t length, uint8_t control) {
  uint8_t block[8] = {static_cast<uint8_t>(start),
                      static_cast<uint8_t>(start >> 8),
                      static_cast<uint8_t>(length),
                      static_cast<uint8_t>(length >> 8),
                      control,
                      0,
                      1,
                      0};
  esc.ecatWrite(static_cast<uint16_t>(0x0800 + 8 * sm), block, sizeof block);
}

void readEmpty(Esc& esc, uint16_t inSize) {
  std::vector<uint8_t> buffer(inSize);
  for (int i = 0; i < 256; ++i) {
    if (!esc.ecatRead(kInStart, buffer.data(), buffer.size())) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Esc& esc = slave();
  const auto outSize = static_cast<uint16_t>(6 + data[0] % 250);
  const auto inSize = static_cast<uint16_t>(6 + data[1] % 250);
  setSm(esc, 0, kOutStart, outSize, 0x26);
  setSm(esc, 1, kInStart, inSize, 0x22);
  esc.write16(ecat::reg::kAlStatus, kStates[data[2] % 5]);  // as the AL state machine would
  Mailbox& mailbox = *mailboxOf(esc);
  mailbox.setTakeDelay(data[3] & 0x03);
  mailbox.faults().loseNextRead = (data[3] & 0x04) != 0;
  if (data[3] & 0x08) {
    const uint8_t activate = 0x01 | ((data[3] >> 4) & 0x02);
    esc.ecatWrite(0x080E, &activate, 1);
  }
  std::vector<uint8_t> box(outSize);
  for (size_t at = 4; at < size; at += outSize) {
    std::fill(box.begin(), box.end(), 0);
    std::copy(data + at, data + std::min(size, at + outSize), box.begin());
    esc.ecatWrite(kOutStart, box.data(), box.size());
    readEmpty(esc, inSize);
  }
  return 0;
}
