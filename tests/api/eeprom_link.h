// A frame link that plays a line of slaves with nothing but their EEPROM interface (registers
// 0x0500 to 0x050F), answering auto-increment reads and writes at once and never busy. It
// counts read requests and records the EEPROM configuration writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "master/ethercat_protocol.h"
#include "master/frame_link.h"

namespace orvx::testing {

class EepromLine {
 public:
  // eeprom holds the image by byte. data is the 8-byte window loaded by the last read command,
  // whose bytes 4 to 7 stay zero unless eightByteReads is set.
  struct Slave {
    std::vector<uint8_t> eeprom{};
    bool eightByteReads = false;
    int readRequests = 0;
    std::vector<uint8_t> configWrites{};  // bytes written to 0x0500
    uint8_t data[8] = {};
  };

  explicit EepromLine(std::vector<Slave> slaves) : slaves_(std::move(slaves)) {}

  // The index is not checked.
  Slave& slave(size_t n) { return slaves_[n]; }
  size_t framesSeen() const { return frames_; }

  // One adapter named "eep" is listed. Each open returns a new Link bound to this line, so the
  // line must outlive every link.
  LinkProvider provider() {
    LinkProvider provider;
    provider.listAdapters = [](std::vector<AdapterInfo>& adapters) {
      adapters.push_back({"eep", "eep"});
      return true;
    };
    provider.open = [this](const std::string&) -> std::unique_ptr<FrameLink> {
      return std::make_unique<Link>(*this);
    };
    return provider;
  }

 private:
  // The first datagram header follows the 14-byte Ethernet header and the 2-byte EtherCAT header,
  // and its data follows its 10-byte header.
  static constexpr size_t kDatagram = 16;
  static constexpr size_t kData = kDatagram + 10;

  class Link final : public FrameLink {
   public:
    explicit Link(EepromLine& line) : line_(line) {}
    int send(const uint8_t* frame, size_t length) override {
      return line_.answer(std::vector<uint8_t>(frame, frame + length));
    }
    int receive(uint8_t* buffer, size_t capacity) override { return line_.next(buffer, capacity); }

   private:
    EepromLine& line_;
  };

  // Only the first datagram is handled. Auto-increment addresses slave n with position 0 - n, so
  // 0xFFFF gives index 1. Only an APRD or APWR to an existing slave gets working counter 1.
  // Anything else goes back unchanged with counter 0, and every reply is queued for next.
  int answer(std::vector<uint8_t> frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    const uint8_t command = frame[kDatagram];
    const auto position = static_cast<uint16_t>(frame[kDatagram + 2] | frame[kDatagram + 3] << 8);
    const uint16_t reg = static_cast<uint16_t>(frame[kDatagram + 4] | frame[kDatagram + 5] << 8);
    const size_t length = (frame[kDatagram + 6] | frame[kDatagram + 7] << 8) & 0x7FF;
    const auto index = static_cast<uint16_t>(0u - position);
    uint16_t workingCounter = 0;
    if ((command == ecat::kAprd || command == ecat::kApwr) && index < slaves_.size()) {
      workingCounter = 1;
      Slave& slave = slaves_[index];
      if (command == ecat::kApwr) {
        write(slave, reg, &frame[kData], length);
      } else {
        read(slave, reg, &frame[kData], length);
      }
    }
    frame[kData + length] = static_cast<uint8_t>(workingCounter);
    frame[kData + length + 1] = 0;
    replies_.push_back(std::move(frame));
    return 0;
  }

  // Any write to the configuration register records its first byte. A read command with at least 4
  // bytes loads the window from byte address 2 × word, so word 4 gives bytes 8 to 15. Bytes past
  // the image become zero.
  static void write(Slave& slave, uint16_t reg, const uint8_t* data, size_t length) {
    if (reg == ecat::reg::kEepromConfig && length >= 1) slave.configWrites.push_back(data[0]);
    if (reg != ecat::reg::kEepromControl || length < 4) return;
    if ((data[0] | data[1] << 8) != ecat::eeprom::kCommandRead) return;
    ++slave.readRequests;
    const size_t first = 2 * size_t(data[2] | data[3] << 8);
    for (size_t n = 0; n < 8; ++n) {
      const bool delivered = n < 4 || slave.eightByteReads;
      slave.data[n] = delivered && first + n < slave.eeprom.size() ? slave.eeprom[first + n] : 0;
    }
  }

  // Each byte is mapped on its own. The control byte reports 0x40 only for 8-byte slaves, and any
  // other register keeps the bytes as sent.
  static void read(Slave& slave, uint16_t reg, uint8_t* data, size_t length) {
    for (size_t n = 0; n < length; ++n) {
      const uint16_t at = static_cast<uint16_t>(reg + n);
      if (at == ecat::reg::kEepromControl) data[n] = slave.eightByteReads ? 0x40 : 0;
      if (at >= ecat::reg::kEepromData && at < ecat::reg::kEepromData + 8) {
        data[n] = slave.data[at - ecat::reg::kEepromData];
      }
    }
  }

  // Returns 0 when no reply is queued. At most capacity bytes are copied, but the full frame size
  // is returned.
  int next(uint8_t* buffer, size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (replies_.empty()) return 0;
    const std::vector<uint8_t> frame = std::move(replies_.front());
    replies_.pop_front();
    std::copy_n(frame.begin(), std::min(capacity, frame.size()), buffer);
    return static_cast<int>(frame.size());
  }

  // Held by answer and next around the slaves, the reply queue and the frame count.
  std::mutex mutex_;
  std::vector<Slave> slaves_;
  std::deque<std::vector<uint8_t>> replies_;
  // Counts every frame sent, including those that reach no slave.
  size_t frames_ = 0;
};

}  // namespace orvx::testing
