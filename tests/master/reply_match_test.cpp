// Which received frames pass for the reply to a frame we sent: what slaves change may differ,
// anything else makes it another station's frame or the reply to another exchange.
#include "master/reply_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fake_link.h"
#include "master/ethercat_protocol.h"

namespace orvx {
namespace {

using testing::Frame;
using testing::replyTo;

constexpr uint8_t kIndex = 0x35;  // slot 5 at its fourth claim (the high nibble counts them)

// An FPRD of 2 bytes at 0x080D of station 0x1001 followed by an APRD of 1 byte at 0x0130.
Frame request() {
  return {0xFF, 0xFF,   0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,  // MACs
          0x88, 0xA4,   0x1B, 0x10,                                                  // 27 bytes
          0x04, kIndex, 0x01, 0x10, 0x0D, 0x08, 0x02, 0x80, 0x00, 0x00,              // FPRD, more
          0x00, 0x00,   0x00, 0x00,                                                  // data, WKC
          0x01, kIndex, 0x00, 0x00, 0x30, 0x01, 0x01, 0x00, 0x00, 0x00,              // APRD
          0x00, 0x00,   0x00};
}

TEST(ReplyMatch, AcceptsWhatSlavesChangeAndNothingElse) {
  struct Case {
    const char* what;
    bool accepted;
    std::function<void(Frame&)> change;
  };
  const Case cases[] = {
      {"as sent, counted", true, [](Frame&) {}},
      {"padded to the Ethernet minimum", true, [](Frame& f) { f.resize(60, 0); }},
      {"locally administered source", true, [](Frame& f) { f[6] |= 0x02; }},
      {"the other adapter's marker", true, [](Frame& f) { f[8] = f[9] = 0x04; }},
      {"auto-increment address counted up", true, [](Frame& f) { f[32] = 0x02; }},
      {"interrupt word and data set", true, [](Frame& f) { f[24] = f[26] = f[27] = 0x7F; }},
      {"circulating bit", true, [](Frame& f) { f[23] |= 0x40; }},
      {"another station's source", false, [](Frame& f) { f[11] = 0x5E; }},
      {"another multicast bit", false, [](Frame& f) { f[6] = 0x00; }},
      {"another index", false, [](Frame& f) { f[17] = 0x25; }},
      {"the second datagram's index", false, [](Frame& f) { f[31] = 0x05; }},
      {"another command", false, [](Frame& f) { f[16] = 0x07; }},
      {"another register", false, [](Frame& f) { f[20] = 0x05; }},
      {"another station", false, [](Frame& f) { f[18] = 0x02; }},
      {"another length", false, [](Frame& f) { f[22] = 0x01; }},
      {"no second datagram announced", false, [](Frame& f) { f[23] = 0x00; }},
      {"another EtherCAT header", false, [](Frame& f) { f[14] = 0x1C; }},
      {"shorter than sent", false, [](Frame& f) { f.pop_back(); }},
  };
  const Frame sent = request();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame reply = replyTo(sent, 1);
    c.change(reply);
    EXPECT_EQ(isReplyTo(sent.data(), sent.size(), kIndex, reply.data(), reply.size()), c.accepted);
  }
  // A logical datagram keeps its whole 32-bit address.
  Frame logical = sent;
  logical[16] = ecat::kLrw;
  Frame moved = replyTo(logical, 3);
  moved[18] = 0x02;
  EXPECT_FALSE(isReplyTo(logical.data(), logical.size(), kIndex, moved.data(), moved.size()));
  const Frame kept = replyTo(logical, 3);
  EXPECT_TRUE(isReplyTo(logical.data(), logical.size(), kIndex, kept.data(), kept.size()));
  EXPECT_FALSE(isReplyTo(sent.data(), 20, kIndex, sent.data(), sent.size()));
}

}  // namespace
}  // namespace orvx
