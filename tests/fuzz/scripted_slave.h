// A frame link whose far end is one mailbox slave playing a script of replies: every frame the
// master sends is answered at once. The slave's write mailbox (SM0) is always empty and takes
// whatever is written; its read mailbox (SM1) holds the script's next mailbox, and the repeat
// request is acknowledged. Nothing it is given is checked: the script may hold any bytes.
//
// Script: entries of a 16-bit little-endian length and that many bytes (the mailbox, cut to the
// read mailbox's length). Length 0 makes one status poll find SM1 empty; 0xFFFF loses the next
// read of SM1 (no working counter). Once the script is played out, SM1 holds a mailbox of no
// known type, which ends every service. With a clock handed in, time then runs fast (every frame
// moves it on by kPlayedOutStep): nothing more will come, so only the waits' ends are left to
// reach, and they are reached in a few frames instead of hundreds of thousands of polls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "master/frame_link.h"
#include "tests/support/virtual_clock.h"

namespace orvx::fuzz {

struct MailboxLayout {
  uint16_t station;
  uint16_t writeOffset;
  uint16_t readOffset;
  uint16_t readLength;
};

inline constexpr uint16_t kScriptEmpty = 0;
inline constexpr uint16_t kScriptLost = 0xFFFF;
inline constexpr uint64_t kPlayedOutStep = 100000;  // µs

class ScriptedSlave final : public FrameLink {
 public:
  // Starts a new script (`script` is copied) for a slave laid out as `layout`.
  void play(const MailboxLayout& layout, const uint8_t* script, size_t size);

  int send(const uint8_t* frame, size_t length) override;
  int receive(uint8_t* buffer, size_t capacity) override;

  testing::VirtualClock* clock = nullptr;

 private:
  bool playedOut() const { return at_ + 2 > script_.size(); }
  // Fills a read datagram's data; returns its working counter.
  uint16_t read(uint16_t offset, uint8_t* data, size_t length);
  uint16_t nextLength() const;
  void skip(size_t bytes);

  MailboxLayout layout_{};
  std::vector<uint8_t> script_;
  size_t at_ = 0;
  uint8_t repeat_ = 0;  // the repeat request bit the master last wrote
  std::deque<std::vector<uint8_t>> replies_;
};

}  // namespace orvx::fuzz
