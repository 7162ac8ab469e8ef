// Test helpers for the virtual segment: building datagram frames the way a master puts them on
// the wire, reading replies back, and a sink that keeps what leaves the segment.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"
#include "sim/segment.h"

namespace orvx::sim::test {

struct Datagram {
  uint8_t command = 0;
  uint16_t adp = 0;
  uint16_t ado = 0;
  std::vector<uint8_t> data;
  uint8_t index = 0;
  uint16_t wkc = 0;
};

// Logical datagrams carry a 32-bit address in the ADP/ADO words.
inline Datagram logical(uint8_t command, uint32_t address, std::vector<uint8_t> data) {
  return Datagram{command, static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16),
                  std::move(data)};
}

// Ethernet header (broadcast destination, source 01:01:01:01:01:01, EtherType 0x88A4), EtherCAT
// header and the datagrams with "more" bits.
inline std::vector<uint8_t> buildFrame(const std::vector<Datagram>& datagrams) {
  std::vector<uint8_t> f = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01,
                            0x01, 0x01, 0x01, 0x01, 0x88, 0xA4, 0x00, 0x00};
  size_t payload = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    const Datagram& d = datagrams[i];
    const size_t at = f.size();
    f.resize(at + 12 + d.data.size());
    f[at] = d.command;
    f[at + 1] = d.index;
    put16(&f[at + 2], d.adp);
    put16(&f[at + 4], d.ado);
    const bool more = i + 1 < datagrams.size();
    put16(&f[at + 6], static_cast<uint16_t>(d.data.size() | (more ? ecat::kDatagramMore : 0)));
    std::copy(d.data.begin(), d.data.end(), f.begin() + static_cast<std::ptrdiff_t>(at + 10));
    put16(&f[at + 10 + d.data.size()], d.wkc);
    payload += 12 + d.data.size();
  }
  put16(&f[14], static_cast<uint16_t>(ecat::kFrameTypeDatagrams | payload));
  return f;
}

// Reads datagrams back from a frame laid out like `sent`.
inline std::vector<Datagram> readFrame(const std::vector<uint8_t>& frame,
                                       const std::vector<Datagram>& sent) {
  std::vector<Datagram> out;
  size_t at = 16;
  for (const Datagram& s : sent) {
    Datagram d;
    d.command = frame.at(at);
    d.index = frame.at(at + 1);
    d.adp = get16(&frame.at(at + 2));
    d.ado = get16(&frame.at(at + 4));
    d.data.assign(frame.begin() + static_cast<std::ptrdiff_t>(at + 10),
                  frame.begin() + static_cast<std::ptrdiff_t>(at + 10 + s.data.size()));
    d.wkc = get16(&frame.at(at + 10 + s.data.size()));
    out.push_back(d);
    at += 12 + s.data.size();
  }
  return out;
}

struct Delivered {
  End end;
  std::vector<uint8_t> frame;
  uint32_t delayUs;
};

class Capture final : public FrameSink {
 public:
  void deliver(End end, const uint8_t* frame, size_t length, uint32_t delayUs) override {
    frames.push_back({end, std::vector<uint8_t>(frame, frame + length), delayUs});
  }
  std::vector<Delivered> frames;
};

// Sends one frame of `datagrams` in at `from`; returns the datagrams of the reply and where it
// came out (empty when nothing came back).
struct Exchange {
  bool returned = false;
  End end = End::kPrimary;
  std::vector<Datagram> datagrams;
  std::vector<uint8_t> frame;
};

inline Exchange exchange(Segment& segment, const std::vector<Datagram>& datagrams,
                         End from = End::kPrimary) {
  Capture capture;
  const std::vector<uint8_t> frame = buildFrame(datagrams);
  segment.transmit(from, frame.data(), frame.size(), capture);
  Exchange result;
  if (capture.frames.empty()) return result;
  result.returned = true;
  result.end = capture.frames.front().end;
  result.frame = capture.frames.front().frame;
  result.datagrams = readFrame(result.frame, datagrams);
  return result;
}

// One datagram there and back; throws when nothing came back, which fails the calling test.
inline Datagram single(Segment& segment, const Datagram& datagram, End from = End::kPrimary) {
  const Exchange e = exchange(segment, {datagram}, from);
  if (!e.returned) throw std::runtime_error("no frame came back");
  return e.datagrams.front();
}

}  // namespace orvx::sim::test
