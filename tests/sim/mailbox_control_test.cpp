// The mailbox commands of the control channel: their replies and their effect on the wire.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim/control.h"
#include "sim/foe.h"
#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Each test gets a segment of a plain slave (position 1) and a CoE mailbox slave (position 2),
// with a Control channel running command lines against that segment.
class MailboxCommands : public ::testing::Test {
 protected:
  // Defaults to PRE-OP. FoeCommands passes BOOT instead.
  explicit MailboxCommands(uint16_t state = al::kPreOp) : bench(coeModel(), state) {}
  std::string run(const std::string& line) { return control.execute(line); }

  MailboxBench bench;
  Capture injected;
  // control is declared after bench, so bench.segment is already constructed when control binds to
  // it. Moving this member above bench would hand Control an unconstructed segment.
  Control control{bench.segment, injected};
};

TEST_F(MailboxCommands, RepliesAndRefusals) {
  struct Case {
    const char* line;
    const char* reply;
  };
  // The cases run in order on one fixture, so the od-read after od-write sees ab cd where the
  // first read saw 56 34. Slave numbers count from 1: slave 1 is the plain one without a mailbox,
  // and 3 is past the end. Emergency data must be 10 hex digits, so data=0102 is refused. Zero is
  // refused as an SDO or FoE abort code.
  const Case cases[] = {
      {"mbx-status 2",
       "ok protocols=CoE,FoE,SoE write=SM0@0x1000+128,empty read=SM1@0x1080+128,empty queued=0 "
       "delay=0 silent=off"},
      {"mbx-status 1", "error slave 1 has no mailbox"},
      {"mbx-status 3", "error no slave '3' (the segment has 2)"},
      {"mbx-status", "error usage: mbx-status SLAVE"},
      {"mbx-delay 2 3", "ok slave 2 takes requests after 3 polls"},
      {"mbx-delay 2 0", "ok slave 2 takes requests after 0 polls"},
      {"mbx-silent 2 maybe", "error usage: mbx-silent SLAVE on|off"},
      {"mbx-wrong-reply 2 index", "ok slave 2 names another index in the next SDO response"},
      {"mbx-wrong-reply 2 size", "error usage: mbx-wrong-reply SLAVE index|kind"},
      {"sdo-abort 2 0", "error bad abort code '0'"},
      {"emergency 2 0x8110 data=0102",
       "error usage: emergency SLAVE CODE [reg=R] [data=10HEX] "
       "[before-response]"},
      {"od-read 2 0x2001 0", "ok 56 34"},
      {"od-write 2 0x2001 0 abcd", "ok wrote 2 bytes"},
      {"od-read 2 0x2001 0", "ok ab cd"},
      {"od-read 2 0x5FFF 0", "error no object 0x5FFF:0"},
      {"foe-file 2", "error slave 2 has received no file"},
      {"foe-fault 2 busy",
       "error usage: foe-fault SLAVE error CODE|busy N|busy-ms MS|abort BYTES "
       "[CODE]|wrong-ack|off"},
      {"foe-fault 2 abort 100 0",
       "error usage: foe-fault SLAVE error CODE|busy N|busy-ms MS|abort "
       "BYTES [CODE]|wrong-ack|off"},
      {"foe-fault 2 abort 100 0x8003", "ok slave 2 foe fault abort 100 0x8003"},
      {"foe-fault 2 busy 2", "ok slave 2 foe fault busy 2"},
      {"foe-fault 2 off", "ok slave 2 foe fault off"},
  };
  // The streamed line names the failing command.
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.reply) << c.line;
}

TEST_F(MailboxCommands, FaultsActOnTheNextTransfer) {
  EXPECT_EQ(run("sdo-abort 2 0x06090030"), "ok slave 2 aborts the next SDO with 0x06090030");
  // The abort applies once: the next upload succeeds with abort 0.
  EXPECT_EQ(bench.upload(0x2000, 0).abort, 0x06090030u);
  EXPECT_EQ(bench.upload(0x2000, 0).abort, 0u);

  EXPECT_EQ(run("mbx-silent 2 on"), "ok slave 2 mailbox silent");
  // The silent slave still takes the request (working counter 1) but never flags a reply in SM1's
  // status.
  EXPECT_EQ(bench.send(mbx::kTypeCoe, sdoRequest(0x40, 0x2000, 0)), 1);
  EXPECT_FALSE(bench.replyWaiting());
  EXPECT_EQ(run("mbx-silent 2 off"), "ok slave 2 mailbox answers");

  EXPECT_EQ(run("mbx-lose-read 2"), "ok slave 2 loses the next read mailbox");
  // With its read mailbox lost, the reply read comes back with working counter 0.
  EXPECT_EQ(bench.exchange(mbx::kTypeCoe, sdoRequest(0x40, 0x2000, 0)).wkc, 0);

  EXPECT_EQ(run("mbx-wrong-reply 2 kind"),
            "ok slave 2 sends the next reply as another protocol's mailbox");
  EXPECT_EQ(bench.exchange(mbx::kTypeCoe, sdoRequest(0x40, 0x2000, 0)).type, mbx::kTypeFoe);
}

TEST_F(MailboxCommands, EmergenciesGoOutNowOrBeforeTheNextResponse) {
  EXPECT_EQ(run("emergency 2 0x8110 reg=0x11 data=0102030405"),
            "ok slave 2 sends emergency 0x8110");
  // Emergency layout: CoE header 0x00 0x10, code 0x8110 little-endian, register 0x11, then the
  // five data bytes.
  EXPECT_EQ(bench.receive().data,
            (std::vector<uint8_t>{0x00, 0x10, 0x10, 0x81, 0x11, 1, 2, 3, 4, 5}));
  EXPECT_EQ(run("emergency 2 0xFF00 before-response"),
            "ok slave 2 sends emergency 0xFF00 before the next response");
  // A before-response emergency waits for the next request instead of going out at once.
  EXPECT_FALSE(bench.replyWaiting());
  EXPECT_EQ(bench.send(mbx::kTypeCoe, sdoRequest(0x40, 0x2000, 0)), 1);
  // Two reads follow the request: the emergency first, then the SDO response.
  EXPECT_EQ(get16(&bench.receive().data[2]), 0xFF00);
  EXPECT_EQ(sdoFields(bench.receive()).command, 0x4F);
}

class FoeCommands : public MailboxCommands {
 protected:
  // FoE transfers run in BOOT.
  FoeCommands() : MailboxCommands(al::kBoot) {}
};

TEST_F(FoeCommands, ReportAndWriteTheReceivedFile) {
  const std::vector<uint8_t> name = {'f', 'w', '.', 'b', 'i', 'n'};
  std::vector<uint8_t> request = {2, 0, 0, 0, 0, 0};
  request.insert(request.end(), name.begin(), name.end());
  // The write request carries opcode 2 and the file name, and the data packet carries opcode 3
  // with packet number 1. Each is answered with opcode 4 in data byte 0.
  ASSERT_EQ(bench.exchange(mbx::kTypeFoe, request).data[0], 4);
  const std::vector<uint8_t> packet = {3, 0, 1, 0, 0, 0, 'a', 'b', 'c'};
  ASSERT_EQ(bench.exchange(mbx::kTypeFoe, packet).data[0], 4);
  char crc[16];
  std::snprintf(crc, sizeof crc, "0x%08X", crc32({'a', 'b', 'c'}));
  // The version is "CRC-" plus the CRC text without its "0x", taken from crc + 2.
  const std::string report = std::string("ok name=fw.bin size=3 crc32=") + crc +
                             " complete=yes version=CRC-" + (crc + 2) + " installed=no";
  EXPECT_EQ(run("foe-file 2"), report);
  const std::string path = ::testing::TempDir() + "foe_file_test.bin";
  EXPECT_EQ(run("foe-file 2 " + path), report + " written to " + path);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
  // The temporary file is deleted so reruns start clean.
  std::remove(path.c_str());
  EXPECT_EQ(run("foe-file 2 /nonexistent/dir/x"), "error cannot write '/nonexistent/dir/x'");
}

}  // namespace
}  // namespace orvx::sim::test
