// The frame path of the segment: how a frame travels the cables and ESCs, what the processing
// units do to it, and when it passes where.
#include <algorithm>
#include <cstring>

#include "sim/bytes.h"
#include "sim/segment.h"

namespace orvx::sim {
namespace {

// ESC forwarding order: after port 0 (through the processing unit) comes port 3, then 1, then 2,
// then back to 0.
constexpr uint8_t kNextPort[kMaxPorts] = {3, 2, 0, 1};

Endpoint slavePort(size_t index, uint8_t port) {
  return Endpoint{Endpoint::kSlave, static_cast<uint16_t>(index), port};
}

Endpoint masterEnd(End end) {
  return Endpoint{Endpoint::kMaster, static_cast<uint16_t>(end), 0};
}

}  // namespace

void Segment::transmit(End from, const uint8_t* frame, size_t length, FrameSink& sink) {
  ++stats_.framesIn;
  if (length < ecat::kEthernetHeaderSize || length > frame_.size()) {
    ++stats_.framesLost;
    return;
  }
  if (faults_.dropRequests.claim()) {
    ++stats_.framesDropped;
    return;
  }
  std::memcpy(frame_.data(), frame, length);
  frameLength_ = std::max(length, ecat::kEthernetMinFrame);
  std::fill(frame_.begin() + static_cast<std::ptrdiff_t>(length),
            frame_.begin() + static_cast<std::ptrdiff_t>(frameLength_), 0);
  parseFrame(frame_.data(), frameLength_, layout_);
  timing_.begin(now());
  const std::optional<End> out = route(from, true);
  commitLatches();
  if (!out) {
    ++stats_.framesLost;
    return;
  }
  deliverReply(*out, sink);
}

// What leaves the segment meets the reply faults on its way to the master end.
void Segment::deliverReply(End end, FrameSink& sink) {
  if (faults_.dropReplies.claim()) {
    ++stats_.repliesDropped;
    return;
  }
  uint32_t delay = faults_.delayUs;
  if (faults_.lateReplies.claim()) {
    delay += faults_.lateUs;
    ++stats_.repliesLate;
  }
  ++stats_.framesOut;
  sink.deliver(end, frame_.data(), frameLength_, delay);
  if (faults_.duplicateReplies.claim()) {
    ++stats_.repliesDuplicated;
    sink.deliver(end, frame_.data(), frameLength_, delay);
  }
}

// Carries the frame from master end `from` until it reaches a master end (returned) or is lost.
// With `process` false it only walks (and times) the way, touching no ESC.
std::optional<End> Segment::route(End from, bool process) {
  if (from == End::kSecondary && !ring_) return std::nullopt;
  Endpoint at = masterEnd(from);
  std::optional<Endpoint> next = across(at);
  const size_t maxHops = 4 * slaves_.size() + 8;
  for (size_t hop = 0; hop < maxHops && next; ++hop) {
    timing_.advance(cableDelay(at, *next));
    if (next->kind == Endpoint::kMaster) return static_cast<End>(next->index);
    const int out = passSlave(next->index, next->port, process);
    if (out < 0) return std::nullopt;
    at = slavePort(next->index, static_cast<uint8_t>(out));
    next = across(at);
  }
  return std::nullopt;
}

// Carries the frame through one ESC from `inPort`; returns the port it leaves by, or -1 when the
// ESC destroys it or a closed port swallows it. The ports' states are taken before processing:
// an ESC forwards a frame while it is still arriving, and takes over written registers (such as
// loop control) only once the frame has passed.
int Segment::passSlave(uint16_t slave, uint8_t inPort, bool process) {
  Esc& esc = slaves_[slave].esc;
  bool open[kMaxPorts];
  for (int port = 0; port < kMaxPorts; ++port) open[port] = esc.portOpen(port);
  if (!open[inPort]) return -1;
  timing_.arrive(slave, inPort);
  uint8_t port = inPort;
  bool throughUnit = false;
  for (int step = 0; step <= kMaxPorts; ++step) {
    if (port == 0) {
      throughUnit = true;
      if (process && !processAt(slave, step > 0)) return -1;
    }
    port = kNextPort[port];
    if (open[port]) {
      const SlaveConfig& c = slaves_[slave].config;
      timing_.advance(c.forwardNs + (throughUnit ? c.processNs : 0));
      return port;
    }
  }
  return -1;
}

// The processing unit: returns false when the ESC destroys the frame.
bool Segment::processAt(uint16_t slave, bool looped) {
  Esc& esc = slaves_[slave].esc;
  frame_[ecat::kSourceMacOffset] |= ecat::kSourceMacLocalBit;
  switch (layout_.kind) {
    case FrameKind::kForeign:
      return esc.forwardsForeignFrames();
    case FrameKind::kOtherType:
      return true;
    case FrameKind::kMalformed:
      return false;
    case FrameKind::kDatagrams:
      break;
  }
  if (looped && !markCirculating()) return false;
  esc.setNow(timing_.now());
  const bool takesLrw = !slaves_[slave].model->noLrw;
  for (size_t i = 0; i < layout_.count; ++i) {
    uint8_t* datagram = frame_.data() + layout_.offset[i];
    if (!takesLrw && datagram[ecat::kDatagramCommand] == ecat::kLrw) continue;
    unit_.process(esc, datagram, layout_.length[i]);
  }
  if (esc.dc().takeLatchRequest()) timing_.requestLatch(slave);
  return true;
}

// A frame looped back at a closed port 0 gets the circulating bit of its first datagram set; one
// arriving there with the bit already set has gone round without reaching a master and is
// destroyed, so that a frame cannot circle a cut segment forever.
bool Segment::markCirculating() {
  uint8_t* word = frame_.data() + layout_.offset[0] + ecat::kDatagramLength;
  const uint16_t value = get16(word);
  if (value & ecat::kDatagramCirculating) return false;
  put16(word, value | ecat::kDatagramCirculating);
  return true;
}

// Ports 1-3 of the ESCs that saw a write to 0x0900 latch when the frame entered them (port 0
// latched at the processing unit already).
void Segment::commitLatches() {
  for (const uint32_t slave : timing_.latchRequests()) {
    Slave& s = slaves_[slave];
    for (uint8_t port = 1; port < kMaxPorts; ++port) {
      const std::optional<uint64_t> at = timing_.arrival(slave, port);
      if (at) s.esc.dc().latchPort(s.esc, port, timing_.hostTime(*at));
    }
  }
}

std::optional<uint64_t> Segment::trueDelay(size_t index) {
  if (index >= slaves_.size()) return std::nullopt;
  timing_.begin(0);
  route(End::kPrimary, false);
  const std::optional<uint64_t> first = timing_.arrival(0, 0);
  const std::optional<uint64_t> own = timing_.arrival(index, 0);
  if (!first || !own) return std::nullopt;
  return *own - *first;
}

bool Segment::inject(InjectKind kind, unsigned count, End end, FrameSink& sink) {
  if (end == End::kSecondary && !ring_) return false;
  std::array<uint8_t, 128> frame{};
  for (unsigned i = 0; i < count; ++i) {
    const size_t length = buildInjectedFrame(kind, i, frame.data(), frame.size());
    ++stats_.framesInjected;
    sink.deliver(end, frame.data(), length, 0);
  }
  return true;
}

bool Segment::inject(const ForeignDatagram& datagram, End end, FrameSink& sink) {
  if (end == End::kSecondary && !ring_) return false;
  std::array<uint8_t, ecat::kMaxFrameSize> frame{};
  const size_t length = buildForeignDatagram(datagram, frame.data(), frame.size());
  if (length == 0) return false;
  ++stats_.framesInjected;
  sink.deliver(end, frame.data(), length, 0);
  return true;
}

}  // namespace orvx::sim
