// Mailbox transfers through the in-process link from several threads at once, with control
// commands in between: the servers run inside the bus lock and must share nothing else (this
// test is also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "sim/mailbox_device.h"
#include "support/sim_link.h"
#include "tests/sim/frames.h"

namespace orvx::testing {
namespace {

using namespace ecat;
using sim::test::buildFrame;
using sim::test::Datagram;
using sim::test::readFrame;

constexpr uint16_t kOut = 0x1000;
constexpr uint16_t kIn = 0x1080;
constexpr uint16_t kSize = 128;

// Frames of several threads come back at the one primary end: each thread takes the replies
// with its datagram index and leaves the others for their owners.
class SharedEnd {
 public:
  explicit SharedEnd(std::unique_ptr<FrameLink> link) : link_(std::move(link)) {}

  Datagram roundTrip(Datagram d) {
    const std::vector<uint8_t> frame = buildFrame({d});
    if (link_->send(frame.data(), frame.size()) != 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<uint8_t> buffer(kMaxFrameSize);
      const int n = link_->receive(buffer.data(), buffer.size());
      if (n > 0) {
        buffer.resize(static_cast<size_t>(n));
        inbox_[buffer[17]] = buffer;
      }
      const auto mine = inbox_.find(d.index);
      if (mine == inbox_.end()) continue;
      const Datagram reply = readFrame(mine->second, {d}).front();
      inbox_.erase(mine);
      return reply;
    }
    return {};
  }

 private:
  std::unique_ptr<FrameLink> link_;
  std::mutex mutex_;
  std::map<uint8_t, std::vector<uint8_t>> inbox_;
};

// One master thread's mailbox transfers with one slave.
class SlaveTalk {
 public:
  SlaveTalk(SharedEnd& end, uint16_t station, uint8_t index)
      : end_(end), station_(station), index_(index) {}

  Datagram fp(uint8_t command, uint16_t ado, std::vector<uint8_t> data) {
    return end_.roundTrip({command, station_, ado, std::move(data), index_});
  }

  // An SDO upload request, then the reply (polled for, at most 100 status reads).
  std::vector<uint8_t> request(const std::vector<uint8_t>& coe) {
    std::vector<uint8_t> box(kSize, 0);
    box[0] = static_cast<uint8_t>(coe.size());
    counter_ = static_cast<uint8_t>(counter_ % 7 + 1);
    box[5] = static_cast<uint8_t>(mbx::kTypeCoe | (counter_ << 4));
    std::copy(coe.begin(), coe.end(), box.begin() + 6);
    if (fp(kFpwr, kOut, box).wkc != 1) return {};
    for (int i = 0; i < 100; ++i) {
      if (fp(kFprd, 0x080D, {0}).data.at(0) & sm::kStatusMailboxFull)
        return fp(kFprd, kIn, std::vector<uint8_t>(kSize)).data;
    }
    return {};
  }

 private:
  SharedEnd& end_;
  uint16_t station_;
  uint8_t index_;
  uint8_t counter_ = 0;
};

void configure(SlaveTalk& talk, uint16_t position, uint16_t station, SharedEnd& end) {
  end.roundTrip({kApwr,
                 static_cast<uint16_t>(-position),
                 reg::kStationAddress,
                 {static_cast<uint8_t>(station), static_cast<uint8_t>(station >> 8)}});
  talk.fp(kFpwr, 0x0800, {0x00, 0x10, kSize, 0, 0x26, 0, 1, 0});
  talk.fp(kFpwr, 0x0808, {0x80, 0x10, kSize, 0, 0x22, 0, 1, 0});
  talk.fp(kFpwr, reg::kAlControl, {al::kPreOp, 0});
}

TEST(MailboxOverTheLink, TransfersFromSeveralThreadsWithControlCommandsBetween) {
  auto bus = SimBus::fromText("slave coe\nslave coe\n");
  bus->withSegment([](sim::Segment& s) {
    for (size_t i = 0; i < s.slaveCount(); ++i) sim::attachMailbox(s.esc(i), s.model(i));
  });
  SharedEnd end(bus->open(sim::End::kPrimary));
  SlaveTalk first(end, 0x1001, 0x01);
  SlaveTalk second(end, 0x1002, 0x81);
  configure(first, 0, 0x1001, end);
  configure(second, 1, 0x1002, end);

  int firstOk = 0;
  int secondOk = 0;
  std::thread a([&] {
    for (int i = 0; i < 100; ++i) {
      const std::vector<uint8_t> r = first.request({0x00, 0x20, 0x40, 0x02, 0x20, 0, 0, 0, 0, 0});
      firstOk += r.size() == kSize && r[8] == 0x43 && r[12] == 0xDE;  // 0x2002 = 0x789ABCDE
    }
  });
  std::thread b([&] {
    for (int i = 0; i < 100; ++i) {
      const std::vector<uint8_t> r = second.request({0x00, 0x20, 0x40, 0x04, 0x20, 0, 0, 0, 0, 0});
      const std::vector<uint8_t> s = second.request({0x00, 0x20, 0x60, 0, 0, 0, 0, 0, 0, 0});
      // 0x2004 is 200 bytes: 112 in the first response, the last 88 in one segment.
      secondOk += r.size() == kSize && r[8] == 0x41 && r[12] == 200 && s.size() == kSize &&
                  s[0] == 91 && s[8] == 0x01;
    }
  });
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(bus->command("mbx-status 1").rfind("ok protocols=CoE,FoE,SoE", 0), 0u);
    EXPECT_EQ(bus->command("od-write 2 0x2001 0 0102"), "ok wrote 2 bytes");
  }
  a.join();
  b.join();
  EXPECT_EQ(firstOk, 100);
  EXPECT_EQ(secondOk, 100);
}

}  // namespace
}  // namespace orvx::testing
