// A master's side of the mailbox for the server tests: a segment of a plain slave and a mailbox
// slave (position 2, station 0x1001), configured over real frames as a master does it (station
// address, SM0/SM1 registers, AL control), then mailboxes written and read with FPWR/FPRD. The
// CoE helpers run whole transfers like a master and keep every reply for the tests to inspect.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/mailbox_device.h"
#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {

inline constexpr uint16_t kStation = 0x1001;

// The registry's `coe` device under another model name and/or mailbox size.
inline DeviceModel coeModel(const std::string& name = "coe", uint16_t mailboxSize = 128) {
  DeviceModel m = *findDeviceModel("coe");
  m.model = name;
  setMailboxSize(m, mailboxSize);
  return m;
}

struct MailboxReply {
  uint16_t wkc = 0;
  uint16_t length = 0;  // the header's length field
  uint8_t type = 0;
  uint8_t counter = 0;
  std::vector<uint8_t> data;  // the data bytes the length announces (within the buffer)
  std::vector<uint8_t> raw;   // the whole read mailbox
};

// An SDO request or response as the CoE data of a mailbox.
struct SdoFields {
  uint8_t service = 0;
  uint8_t command = 0;
  uint16_t index = 0;
  uint8_t subIndex = 0;
  uint32_t word = 0;
};

inline SdoFields sdoFields(const MailboxReply& r) {
  SdoFields f;
  if (r.data.size() < 10) return f;
  f.service = r.data[1] >> 4;
  f.command = r.data[2];
  f.index = get16(&r.data[3]);
  f.subIndex = r.data[5];
  f.word = get32(&r.data[6]);
  return f;
}

// CoE data of an SDO request: CoE header (service 2), command, index, sub-index, data word and
// further data.
inline std::vector<uint8_t> sdoRequest(uint8_t command, uint16_t index, uint8_t subIndex,
                                       uint32_t word = 0, const std::vector<uint8_t>& more = {}) {
  std::vector<uint8_t> d = {0x00, 0x20, command, 0, 0, subIndex, 0, 0, 0, 0};
  put16(&d[3], index);
  put32(&d[6], word);
  d.insert(d.end(), more.begin(), more.end());
  return d;
}

struct Transfer {
  uint32_t abort = 0;  // abort code from the server, 0 when none
  std::vector<uint8_t> data;
  std::vector<MailboxReply> replies;
};

class MailboxBench {
 public:
  explicit MailboxBench(const DeviceModel& model, uint16_t state = ecat::al::kPreOp)
      : segment(configFor(model)) {
    attachMailbox(segment.esc(1), segment.model(1));
    box = segment.model(1).mailbox;
    configure(state);
  }

  Esc& esc() { return segment.esc(1); }
  Mailbox& mailbox() { return *mailboxOf(esc()); }

  Datagram fprd(uint16_t ado, uint16_t length) {
    return single(segment, {ecat::kFprd, kStation, ado, std::vector<uint8_t>(length)});
  }
  Datagram fpwr(uint16_t ado, std::vector<uint8_t> data) {
    return single(segment, {ecat::kFpwr, kStation, ado, std::move(data)});
  }

  void setSm(uint8_t sm, uint16_t start, uint16_t length, uint8_t control, uint8_t activate) {
    std::vector<uint8_t> block = {0, 0, 0, 0, control, 0, activate, 0};
    put16(&block[0], start);
    put16(&block[2], length);
    fpwr(static_cast<uint16_t>(0x0800 + 8 * sm), block);
  }

  // Requests `state` and polls AL status until it shows (a bounded number of reads).
  uint16_t requestState(uint16_t state) {
    fpwr(ecat::reg::kAlControl, {static_cast<uint8_t>(state), 0});
    uint16_t status = 0;
    for (int i = 0; i < 50 && (status & 0x1F) != state; ++i) {
      status = get16(fprd(ecat::reg::kAlStatus, 2).data.data());
    }
    return status;
  }

  // Writes a mailbox with this header and data, padded to the write mailbox's length.
  uint16_t send(uint8_t type, const std::vector<uint8_t>& data, int counter = -1) {
    std::vector<uint8_t> m(6);
    put16(&m[0], static_cast<uint16_t>(data.size()));
    counter_ =
        counter >= 0 ? static_cast<uint8_t>(counter) : static_cast<uint8_t>(counter_ % 7 + 1);
    m[5] = static_cast<uint8_t>(type | (counter_ << 4));
    m.insert(m.end(), data.begin(), data.end());
    return sendRaw(m);
  }
  uint16_t sendRaw(std::vector<uint8_t> mailbox) {
    mailbox.resize(box.outSize, 0);
    return fpwr(box.outStart, std::move(mailbox)).wkc;
  }

  bool replyWaiting() { return fprd(0x080D, 1).data[0] & ecat::sm::kStatusMailboxFull; }

  MailboxReply receive() {
    const Datagram d = fprd(box.inStart, box.inSize);
    MailboxReply r;
    r.wkc = d.wkc;
    r.raw = d.data;
    r.length = get16(&d.data[0]);
    r.type = d.data[5] & 0x0F;
    r.counter = (d.data[5] >> 4) & 0x07;
    const size_t n = std::min<size_t>(r.length, d.data.size() - 6);
    r.data.assign(d.data.begin() + 6, d.data.begin() + 6 + static_cast<std::ptrdiff_t>(n));
    return r;
  }

  // Sends a request and reads the reply (the slave answers at once by default).
  MailboxReply exchange(uint8_t type, const std::vector<uint8_t>& data) {
    EXPECT_EQ(send(type, data), 1);
    return receive();
  }

  // An upload as a master runs it: initiate, then segments with alternating toggle.
  Transfer upload(uint16_t index, uint8_t subIndex, bool complete = false) {
    Transfer t;
    MailboxReply r = exchange(3, sdoRequest(complete ? 0x50 : 0x40, index, subIndex));
    t.replies.push_back(r);
    SdoFields f = sdoFields(r);
    if (f.command == 0x80) return abortOf(t, f);
    if (f.command & 0x02) {
      t.data.assign(r.data.begin() + 6, r.data.begin() + 10 - ((f.command >> 2) & 3));
      return t;
    }
    t.data.assign(r.data.begin() + 10, r.data.end());
    for (uint8_t toggle = 0; t.data.size() < f.word && t.replies.size() < 10000; toggle ^= 0x10) {
      r = exchange(3, sdoRequest(0x60 | toggle, 0, 0));
      t.replies.push_back(r);
      const SdoFields s = sdoFields(r);
      if (s.service != 3) return abortOf(t, s);
      const size_t announced = r.length == 10 ? 7 - ((s.command >> 1) & 7) : r.length - 3u;
      const auto size = static_cast<std::ptrdiff_t>(std::min(announced, r.data.size() - 3));
      t.data.insert(t.data.end(), r.data.begin() + 3, r.data.begin() + 3 + size);
      if (s.command & 0x01) break;
    }
    return t;
  }

  // A download as a master runs it: expedited up to 4 bytes, else normal with as much as fits
  // and segments for the rest.
  Transfer download(uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& data,
                    bool complete = false) {
    Transfer t;
    const size_t n = data.size();
    if (n >= 1 && n <= 4 && !complete) {
      std::vector<uint8_t> word(4, 0);
      std::copy(data.begin(), data.end(), word.begin());
      return finish(t, exchange(3, sdoRequest(static_cast<uint8_t>(0x23 | ((4 - n) << 2)), index,
                                              subIndex, get32(word.data()))));
    }
    const size_t first = std::min<size_t>(n, box.outSize - 16u);
    std::vector<uint8_t> piece(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(first));
    finish(t, exchange(3, sdoRequest(complete ? 0x31 : 0x21, index, subIndex,
                                     static_cast<uint32_t>(n), piece)));
    uint8_t toggle = 0;
    for (size_t at = first; at < n && t.abort == 0; toggle ^= 0x10) {
      const size_t size = std::min<size_t>(n - at, box.outSize - 9u);
      const bool last = at + size == n;
      std::vector<uint8_t> seg = {0x00, 0x20, static_cast<uint8_t>(toggle | (last ? 1 : 0))};
      if (size < 7) seg[2] = static_cast<uint8_t>(seg[2] | ((7 - size) << 1));
      seg.insert(seg.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + size));
      seg.resize(std::max<size_t>(seg.size(), 10), 0);
      finish(t, exchange(3, seg));
      at += size;
    }
    return t;
  }

  Segment segment;
  MailboxSpec box;

 private:
  static SegmentConfig configFor(const DeviceModel& model) {
    SegmentConfig config;
    SlaveConfig plain;
    plain.name = "plain";
    plain.model = std::make_shared<const DeviceModel>(*findDeviceModel("plain"));
    SlaveConfig device;
    device.name = model.model;
    device.model = std::make_shared<const DeviceModel>(model);
    config.slaves = {plain, device};
    return config;
  }

  void configure(uint16_t state) {
    single(segment, {ecat::kApwr, 0xFFFF, ecat::reg::kStationAddress, {0x01, 0x10}});
    setSm(0, box.outStart, box.outSize, 0x26, 1);
    setSm(1, box.inStart, box.inSize, 0x22, 1);
    if (state == ecat::al::kSafeOp || state == ecat::al::kOp) {
      ASSERT_EQ(requestState(ecat::al::kPreOp), ecat::al::kPreOp);
      configureProcessData();
      ASSERT_EQ(requestState(ecat::al::kSafeOp), ecat::al::kSafeOp);
    }
    if (state != ecat::al::kInit) {
      ASSERT_EQ(requestState(state), state);
    }
  }

  void configureProcessData() {
    const DeviceModel& m = segment.model(1);
    for (size_t sm = 2; sm < m.syncManagers.size(); ++sm) {
      const SyncManagerSpec& s = m.syncManagers[sm];
      setSm(static_cast<uint8_t>(sm), s.start, s.length, s.control, s.length > 0 ? 1 : 0);
    }
  }

  static Transfer& abortOf(Transfer& t, const SdoFields& f) {
    t.abort = f.command == 0x80 ? f.word : 0xFFFFFFFF;
    return t;
  }

  Transfer& finish(Transfer& t, const MailboxReply& r) {
    t.replies.push_back(r);
    const SdoFields f = sdoFields(r);
    if (f.command == 0x80 || f.service != 3) abortOf(t, f);
    return t;
  }

  uint8_t counter_ = 0;
};

}  // namespace orvx::sim::test
