#include "sim/segment.h"

#include <algorithm>
#include <cstring>

#include "sim/bytes.h"

namespace orvx::sim {
namespace {

// ESC forwarding order: after port 0 (through the processing unit) comes port 3, then 1, then 2,
// then back to 0.
constexpr uint8_t kNextPort[kMaxPorts] = {3, 2, 0, 1};

EscIdentity identityOf(const SlaveConfig& config) {
  EscIdentity identity;
  identity.portCount = config.ports;
  identity.ramKiB = config.ramKiB;
  identity.dc = config.dc;
  identity.alias = config.alias;
  return identity;
}

Endpoint slavePort(size_t index, uint8_t port) {
  return Endpoint{Endpoint::kSlave, static_cast<uint16_t>(index), port};
}

Endpoint masterEnd(End end) {
  return Endpoint{Endpoint::kMaster, static_cast<uint16_t>(end), 0};
}

}  // namespace

Segment::Segment(const SegmentConfig& config) : ring_(config.ring) {
  slaves_.reserve(config.slaves.size());
  for (const SlaveConfig& s : config.slaves) slaves_.push_back(Slave{Esc(identityOf(s)), s, {}});
  const size_t n = slaves_.size();
  if (n == 0) {
    if (ring_) connect(masterEnd(End::kPrimary), masterEnd(End::kSecondary));
  } else {
    connect(masterEnd(End::kPrimary), slavePort(0, 0));
    for (size_t i = 0; i + 1 < n; ++i) connect(slavePort(i, 1), slavePort(i + 1, 0));
    if (ring_) connect(slavePort(n - 1, 1), masterEnd(End::kSecondary));
  }
  refreshLinks();
}

Endpoint& Segment::peerSlot(Endpoint at) {
  if (at.kind == Endpoint::kMaster) return endPeers_[at.index];
  return slaves_[at.index].peers[at.port];
}

void Segment::connect(Endpoint a, Endpoint b) {
  peerSlot(a) = b;
  peerSlot(b) = a;
}

std::optional<Endpoint> Segment::cutEndpoint() const {
  if (faults_.cutAfter < 0) return std::nullopt;
  const auto after = static_cast<size_t>(faults_.cutAfter);
  if (slaves_.empty()) return masterEnd(End::kPrimary);
  if (after < slaves_.size()) return slavePort(after, 0);
  return slavePort(slaves_.size() - 1, 1);
}

// The endpoint at the far end of the cable on `from`, if there is a cable and it is not cut.
std::optional<Endpoint> Segment::across(Endpoint from) {
  const Endpoint peer = peerSlot(from);
  if (peer.kind == Endpoint::kNone) return std::nullopt;
  const std::optional<Endpoint> cut = cutEndpoint();
  if (cut && (*cut == from || *cut == peer)) return std::nullopt;
  return peer;
}

void Segment::refreshLinks() {
  for (size_t i = 0; i < slaves_.size(); ++i) {
    uint8_t mask = 0;
    for (uint8_t port = 0; port < kMaxPorts; ++port) {
      if (across(slavePort(i, port))) mask |= static_cast<uint8_t>(1u << port);
    }
    slaves_[i].esc.setPortLinks(mask);
  }
}

void Segment::dropOff() {
  faults_.dropNext = 0;
  faults_.dropEvery = 0;
}

bool Segment::cutAfter(uint32_t after) {
  const size_t n = slaves_.size();
  if (after > n || (after == n && n > 0 && !ring_)) return false;
  faults_.cutAfter = static_cast<int32_t>(after);
  refreshLinks();
  return true;
}

void Segment::restoreLinks() {
  faults_.cutAfter = -1;
  refreshLinks();
}

std::string Segment::topologyText() const {
  if (faults_.cutAfter >= 0) {
    return (ring_ ? "broken@" : "cut@") + std::to_string(faults_.cutAfter);
  }
  return ring_ ? "closed" : "line";
}

void Segment::transmit(End from, const uint8_t* frame, size_t length, FrameSink& sink) {
  ++stats_.framesIn;
  if (length < ecat::kEthernetHeaderSize || length > frame_.size()) {
    ++stats_.framesLost;
    return;
  }
  if (faults_.claimDrop()) {
    ++stats_.framesDropped;
    return;
  }
  std::memcpy(frame_.data(), frame, length);
  frameLength_ = std::max(length, ecat::kEthernetMinFrame);
  std::fill(frame_.begin() + static_cast<std::ptrdiff_t>(length),
            frame_.begin() + static_cast<std::ptrdiff_t>(frameLength_), 0);
  parseFrame(frame_.data(), frameLength_, layout_);
  const std::optional<End> out = route(from);
  if (!out) {
    ++stats_.framesLost;
    return;
  }
  ++stats_.framesOut;
  sink.deliver(*out, frame_.data(), frameLength_, faults_.delayUs);
}

std::optional<End> Segment::route(End from) {
  if (from == End::kSecondary && !ring_) return std::nullopt;
  std::optional<Endpoint> next = across(masterEnd(from));
  const size_t maxHops = 4 * slaves_.size() + 8;
  for (size_t hop = 0; hop < maxHops && next; ++hop) {
    if (next->kind == Endpoint::kMaster) return static_cast<End>(next->index);
    const int out = passSlave(next->index, next->port);
    if (out < 0) return std::nullopt;
    next = across(slavePort(next->index, static_cast<uint8_t>(out)));
  }
  return std::nullopt;
}

// Carries the frame through one ESC from `inPort`; returns the port it leaves by, or -1 when the
// ESC destroys it or a closed port swallows it. The ports' states are taken before processing:
// an ESC forwards a frame while it is still arriving, and takes over written registers (such as
// loop control) only once the frame has passed.
int Segment::passSlave(uint16_t slave, uint8_t inPort) {
  Esc& esc = slaves_[slave].esc;
  bool open[kMaxPorts];
  for (int port = 0; port < kMaxPorts; ++port) open[port] = esc.portOpen(port);
  if (!open[inPort]) return -1;
  uint8_t port = inPort;
  for (int step = 0; step <= kMaxPorts; ++step) {
    if (port == 0 && !processAt(esc, step > 0)) return -1;
    port = kNextPort[port];
    if (open[port]) return port;
  }
  return -1;
}

// The processing unit: returns false when the ESC destroys the frame.
bool Segment::processAt(Esc& esc, bool looped) {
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
  for (size_t i = 0; i < layout_.count; ++i) {
    unit_.process(esc, frame_.data() + layout_.offset[i], layout_.length[i]);
  }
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

}  // namespace orvx::sim
