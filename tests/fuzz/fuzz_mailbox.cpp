// Any bytes as what a slave puts into its read mailbox while the master runs one of its mailbox
// services (mailbox_services.h): CoE uploads and their segments, downloads, SDO information,
// FoE, SoE, the mappings read over CoE and SoE, and messages nobody asked for.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "master/port.h"
#include "tests/fuzz/mailbox_services.h"
#include "tests/fuzz/scripted_slave.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace orvx;

constexpr size_t kHeader = 3;  // service, mailbox size code, parameter
constexpr uint16_t kStation = 0x1001;
constexpr uint16_t kWriteOffset = 0x1000;
constexpr uint16_t kReadOffset = 0x1800;

struct Bench {
  testing::VirtualClock clock;  // waits and retry pauses cost no real time
  NetPort port;
  MasterContext context{};
  fuzz::ScriptedSlave* slave = nullptr;
};

Bench& bench() {
  static Bench* b = [] {
    auto* made = new Bench;
    setLinkProvider(LinkProvider{[](std::vector<AdapterInfo>&) { return true; },
                                 [made](const std::string&) -> std::unique_ptr<FrameLink> {
                                   auto link = std::make_unique<fuzz::ScriptedSlave>();
                                   made->slave = link.get();
                                   return link;
                                 }});
    made->port.clock = &made->clock;
    openPort(made->port, "fuzz0", false);
    made->slave->clock = &made->clock;
    made->context.port = &made->port;
    return made;
  }();
  return *b;
}

void describeSlave(SlaveRecord& slave, uint16_t mailboxSize) {
  slave = SlaveRecord{};
  slave.configuredAddress = kStation;
  slave.mailboxLength = mailboxSize;
  slave.mailboxWriteOffset = kWriteOffset;
  slave.mailboxReadLength = mailboxSize;
  slave.mailboxReadOffset = kReadOffset;
  slave.mailboxProtocols =
      ecat::mbx::kProtocolCoe | ecat::mbx::kProtocolFoe | ecat::mbx::kProtocolSoe;
  slave.coeDetails = 0x20;  // complete access
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  Bench& b = bench();
  const auto service = static_cast<fuzz::MailboxService>(
      data[0] % static_cast<uint8_t>(fuzz::MailboxService::kCount));
  const uint16_t mailboxSize = fuzz::mailboxSizeOf(data[1]);
  describeSlave(b.context.slaves[fuzz::kSlave], mailboxSize);
  b.context.mailboxReads[fuzz::kSlave] = MailboxReadState{};
  b.slave->play({kStation, kWriteOffset, kReadOffset, mailboxSize}, data + kHeader, size - kHeader);
  fuzz::runMailboxService(b.context, service, data[2]);
  ErrorRecord record;
  while (b.context.errors.popError(record)) {
  }
  return 0;
}
