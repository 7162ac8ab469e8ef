// Control-channel commands in-process: replies and their effect on the segment.
#include <gtest/gtest.h>

#include "sim/control.h"
#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Members are initialized in declaration order, so segment and injected exist before control is
// given them. Moving control above them would hand it unbuilt objects.
class ControlChannel : public ::testing::Test {
 protected:
  // Sends one BRD datagram and reports only whether the frame came back, which the drop and ring
  // commands decide.
  bool brdReturns() { return exchange(segment, {{kBrd, 0, 0, {0}}}).returned; }
  Segment segment{lineOf(3, true)};
  // Collects the frames that the inject commands send.
  Capture injected;
  Control control{segment, injected};
};

TEST_F(ControlChannel, RepliesToEachCommand) {
  struct Case {
    const char* line;
    const char* reply;  // exact, or a prefix when it ends in '*'
  };
  // The cases run in order on one Control, so state carries over. The read at 0x1003 spans both
  // writes (ef, then 01 02). The status line counts injected as 2+1+1+256=260. It also keeps
  // late-us=100 from 'late every 3 100', even after 'late off'.
  const Case cases[] = {
      {"read 1 0 8", "ok a0 01 01 00 08 08 08 0f"},
      {"write 2 0x1000 de ad be ef", "ok wrote 4 bytes"},
      {"read 2 0x1000 4", "ok de ad be ef"},
      {"write 2 0x1004 0102", "ok wrote 2 bytes"},
      {"read 2 0x1003 3", "ok ef 01 02"},
      {"slaves", "ok 3: 1 slave station=0x0000 alias=0x0000 al=0x0001; 2 slave *"},
      {"drop next 2", "ok dropping the next 2 frames"},
      {"drop every 5", "ok dropping every 5. frame"},
      {"drop replies next 3", "ok dropping the next 3 replies"},
      {"drop replies every 4", "ok dropping every 4. reply"},
      {"drop off", "ok no frames dropped"},
      {"duplicate next 1", "ok duplicating the next 1 replies"},
      {"duplicate every 7", "ok duplicating every 7. reply"},
      {"duplicate off", "ok no replies duplicated"},
      {"late next 2 30000", "ok holding back the next 2 replies by 30000 us"},
      {"late every 3 100", "ok holding back every 3. reply by 100 us"},
      {"late off", "ok no late replies"},
      {"late next 2", "error usage: late next N US (US up to 10000000)"},
      {"late every 0 5", "error usage: late every K US (K >= 1, US up to 10000000)"},
      {"delay 250", "ok delay 250 us"},
      {"delay off", "ok no delay"},
      {"ring break 2", "ok broken@2"},
      {"ring close", "ok closed"},
      {"inject foreign 2", "ok injected 2 foreign frames"},
      {"inject garbage 1 secondary", "ok injected 1 garbage frames"},
      {"inject datagram 5 12 0x10000 4 fill=0xA5 wkc=3", "ok injected 1 datagram frames"},
      {"inject datagram all 4 0x01301001 2 secondary", "ok injected 256 datagram frames"},
      {"inject datagram 256 12 0 4", "error usage: inject datagram INDEX|all CMD ADDR LEN *"},
      {"inject datagram 1 12 0 4 colour=red", "error usage: inject datagram *"},
      {"status",
       "ok topology=closed slaves=3 frames-in=0 frames-out=0 dropped=0 lost=0 injected=260 "
       "replies-dropped=0 duplicated=0 late=0 drop-next=0 drop-every=0 drop-replies-next=0 "
       "drop-replies-every=0 duplicate-next=0 duplicate-every=0 late-next=0 late-every=0 "
       "late-us=100 delay-us=0"},
      {"help", "ok commands: status; slaves; drop next; *"},
      {"", "error empty command (try 'help')"},
      {"frobnicate", "error unknown command 'frobnicate' (try 'help')"},
      {"drop", "error unknown command 'drop' (try 'help')"},
      {"drop next", "error usage: drop next N"},
      {"drop every 0", "error usage: drop every K (K >= 1)"},
      {"read 4 0 1", "error no slave '4' (the segment has 3)"},
      {"read 0 0 1", "error no slave '0' (the segment has 3)"},
      {"read 1 0x10000 1", "error bad address '0x10000'"},
      {"read 1 0xFFFF 2", "error bad length (1..1024, inside 64 KiB) '2'"},
      {"write 1 0 abc", "error bad hex bytes (pairs of hex digits, inside 64 KiB)"},
      {"write 1 0 zz", "error bad hex bytes (pairs of hex digits, inside 64 KiB)"},
      {"ring break 4", "error no link after slave 4"},
      {"inject short 1 sideways", "error usage: inject short N (up to 1000) [primary|secondary]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string reply = control.execute(c.line);
    const std::string expected = c.reply;
    // A trailing '*' turns the check into a prefix match, for replies whose tail depends on other
    // slaves or on the help text.
    if (expected.back() == '*') {
      EXPECT_EQ(reply.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << reply;
    } else {
      EXPECT_EQ(reply, expected);
    }
    // Every reply must fit on one line.
    EXPECT_EQ(reply.find('\n'), std::string::npos);
  }
  // Entries 0 and 1 are the foreign frames, entry 2 is the garbage frame sent on the secondary
  // end, entry 3 is datagram index 5, and entries 4 to 259 are the 256 frames of 'all'. Byte 17 is
  // the datagram index, after 14 bytes of Ethernet header, 2 bytes of EtherCAT header and the
  // command byte.
  ASSERT_EQ(injected.frames.size(), 260u);
  EXPECT_EQ(injected.frames[2].end, End::kSecondary);
  EXPECT_EQ(injected.frames[3].frame[17], 5);
  EXPECT_EQ(injected.frames[259].frame[17], 255);
  EXPECT_EQ(injected.frames[259].end, End::kSecondary);
}

TEST_F(ControlChannel, CommandsChangeWhatTheSegmentDoes) {
  // drop next 1 swallows only the first BRD, so the second one returns.
  EXPECT_EQ(control.execute("drop next 1"), "ok dropping the next 1 frames");
  EXPECT_FALSE(brdReturns());
  EXPECT_TRUE(brdReturns());
  control.execute("ring break 1");
  // With the ring broken after slave 1, the frame turns back there: it returns on the primary end
  // with a working counter of 1.
  const Exchange e = exchange(segment, {{kBrd, 0, 0, {0}}});
  ASSERT_TRUE(e.returned);
  EXPECT_EQ(e.end, End::kPrimary);
  EXPECT_EQ(e.datagrams[0].wkc, 1);
  // Three frames went in and one was dropped, so two came out.
  EXPECT_EQ(
      control.execute("status").rfind("ok topology=broken@1 slaves=3 frames-in=3 frames-out=2 "
                                      "dropped=1 lost=0",
                                      0),
      0u);
  control.execute("ring close");
  // APWR addresses slaves by position: 0xFFFF is the second slave and 0 is the first. Only slave 2
  // gets AL control 0x02, and only slave 1 gets station address 0x03E9 (bytes E9 03,
  // little-endian).
  single(segment, {kApwr, 0xFFFF, reg::kAlControl, {0x02, 0x00}});
  single(segment, {kApwr, 0, reg::kStationAddress, {0xE9, 0x03}});
  EXPECT_EQ(control.execute("slaves"),
            "ok 3: 1 slave station=0x03E9 alias=0x0000 al=0x0001; 2 slave station=0x0000 "
            "alias=0x0000 al=0x0002; 3 slave station=0x0000 alias=0x0000 al=0x0001");
}

// Slave faults, EEPROM and DC commands on a DC slave, a plain one and a generic one.
TEST(SlaveCommands, ReplyAndActOnTheSlave) {
  // Slave 1 is a DC coe slave, slave 2 a plain one and slave 3 the generic 'box'. The cases share
  // one Control and run in order.
  SegmentConfig config;
  std::string error;
  ASSERT_TRUE(parseSegmentConfig("slave coe dc=1\nslave plain\nslave box\n", config, error));
  Segment segment(config);
  Capture sink;
  Control control(segment, sink);
  struct Case {
    const char* line;
    const char* reply;  // exact, or a prefix when it ends in '*'
  };
  // al-error yields al=0x0011, which is INIT with the error flag, since the slave is still in
  // INIT. The replaced slave 3 and slave 1 re-made with dc=1 are checked after the loop.
  const Case cases[] = {
      {"eeprom-count 1", "ok commands=0 reads=0 writes=0 reloads=0"},
      {"eeprom-nack 1 2", "ok slave 1 NACKs the next 2 commands"},
      {"eeprom-nack 1 forever", "ok slave 1 NACKs every command"},
      {"eeprom-nack 1 off", "ok slave 1 acknowledges again"},
      {"eeprom-busy 2 forever", "ok slave 2 EEPROM stays busy"},
      {"eeprom-busy 2 off", "ok slave 2 EEPROM finishes commands again"},
      {"al-error 2 0x1B", "ok slave 2 al=0x0011"},
      {"al-error 2 0x1B safeop", "ok slave 2 al=0x0011"},  // not up from INIT
      {"power-cycle 2", "ok slave 2 powered on"},
      {"slaves",
       "ok 3: 1 coe station=0x0000 alias=0x0000 al=0x0001; 2 plain station=0x0000 "
       "alias=0x0000 al=0x0001; 3 box *"},
      {"replace 3 coe alias=3", "ok slave 3 is now coe"},
      {"unplug 3", "ok slave 3 unplugged"},
      {"plug 3", "ok slave 3 plugged in"},
      {"dc 1", "ok delay=0 offset=0 systime=*"},
      {"dc 2", "error slave 2 has no distributed clock"},
      {"power-cycle", "error usage: power-cycle SLAVE"},
      {"unplug 9", "error no slave '9' (the segment has 3)"},
      {"al-error 1 0x10000", "error bad AL status code '0x10000' (0..0xFFFF)"},
      {"al-error 1 1 op", "error bad state 'op' (init, preop, safeop or boot)"},
      {"eeprom-nack 1 x", "error usage: eeprom-nack SLAVE N|forever|off"},
      {"eeprom-busy 1", "error usage: eeprom-busy SLAVE forever|off"},
      {"replace 2 coe count=2", "error unknown key 'count' (keys: *"},
      {"replace 2 coe mbx=8", "error bad value '8' for 'mbx' (0 (no mailbox) or 16 to 1486)"},
      {"replace 1 plain ports=2 dc=1", "ok slave 1 is now plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string reply = control.execute(c.line);
    const std::string expected = c.reply;
    if (expected.back() == '*') {
      EXPECT_EQ(reply.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << reply;
    } else {
      EXPECT_EQ(reply, expected);
    }
  }
  // model() and esc() take 0-based indices, so index 2 is slave 3, the one replaced as coe with
  // alias=3.
  EXPECT_EQ(segment.model(2).model, "coe");
  EXPECT_EQ(segment.esc(2).read16(reg::kStationAlias), 3);
  EXPECT_TRUE(segment.esc(0).dc().enabled());
}

TEST(SlaveCommands, DcReportsTheTrueDelayAndTheOffset) {
  SegmentConfig config;
  std::string error;
  ASSERT_TRUE(parseSegmentConfig("slave a dc=1 count=2 cable=400 fwd=100\n", config, error));
  Segment segment(config);
  Capture sink;
  Control control(segment, sink);
  // APWR to 0xFFFF writes the second slave's system time offset. Bytes 10 27, little-endian, are
  // 0x2710 = 10000. The reported delay of 500 equals cable=400 plus fwd=100.
  single(segment, {kApwr, 0xFFFF, reg::kDcSystemTimeOffset, {0x10, 0x27, 0, 0, 0, 0, 0, 0}});
  const std::string reply = control.execute("dc 2");
  EXPECT_EQ(reply.rfind("ok delay=500 offset=10000 systime=", 0), 0u) << reply;
}

TEST(ControlUsage, ListsEveryCommandWithItsArguments) {
  const std::string usage = Control::usage();
  // Each usage line must appear indented by two spaces and ending in a newline.
  for (const char* line :
       {"  read SLAVE ADDR LEN\n", "  drop every K\n", "  ring close\n",
        "  inject foreign N [primary|secondary]\n", "  replace SLAVE MODEL [key=value ...]\n",
        "  eeprom-nack SLAVE N|forever|off\n"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace orvx::sim::test
