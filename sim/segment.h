// A virtual EtherCAT segment: slaves (ESCs) joined port to port, one or two master ends, and
// the faults it shows on request. A frame the master sends travels the ports as the ESCs forward
// it (port 0 -> processing unit -> port 3 -> port 1 -> port 2 -> port 0; a closed port loops the
// frame to the next one; only a frame entering at port 0, or looped back at a closed port 0,
// passes a processing unit) until it reaches a master end or is lost.
//
// Built from a segment config as a line (slave i port 1 to slave i+1 port 0; the primary end on
// slave 1 port 0; with a ring the secondary end on the last slave's port 1). Every slave has
// four port slots so that junctions can join the tree later.
//
// Not thread-safe: one owner (the daemon's loop, or a link that locks around it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"
#include "sim/faults.h"
#include "sim/frame_layout.h"
#include "sim/processing_unit.h"
#include "sim/segment_config.h"

namespace orvx::sim {

// Where the master meets the segment: the primary end (slave 1, port 0) and, with a ring, the
// secondary end (last slave, port 1).
enum class End : uint8_t { kPrimary = 0, kSecondary = 1 };

// Receives what leaves the segment towards a master end. `delayUs` asks the link to hold the
// frame that long first. The frame is only valid during the call.
class FrameSink {
 public:
  virtual void deliver(End end, const uint8_t* frame, size_t length, uint32_t delayUs) = 0;

 protected:
  ~FrameSink() = default;
};

struct SegmentStats {
  uint64_t framesIn = 0;
  uint64_t framesOut = 0;
  uint64_t framesDropped = 0;  // by a drop fault
  uint64_t framesLost = 0;     // no way back, destroyed by an ESC, malformed, or not a frame
  uint64_t framesInjected = 0;
};

// One side of a cable: a slave's port or a master end.
struct Endpoint {
  enum Kind : uint8_t { kNone, kSlave, kMaster };
  Kind kind = kNone;
  uint16_t index = 0;  // slave index (0-based) or master end
  uint8_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

class Segment {
 public:
  explicit Segment(const SegmentConfig& config);

  size_t slaveCount() const { return slaves_.size(); }
  // Slave `index` (0-based, in line order).
  Esc& esc(size_t index) { return slaves_[index].esc; }
  const Esc& esc(size_t index) const { return slaves_[index].esc; }
  const SlaveConfig& slaveConfig(size_t index) const { return slaves_[index].config; }
  bool hasSecondary() const { return ring_; }

  // Runs one frame that the master sent at `from` through the segment. What comes out at a
  // master end goes to `sink`, at most one frame. Frames shorter than an Ethernet header or
  // longer than 1518 bytes never reach a slave; short ones are padded to 60 bytes as the
  // sender's adapter does on a wire.
  void transmit(End from, const uint8_t* frame, size_t length, FrameSink& sink);

  // Sends `count` injected frames of `kind` to master end `end`. False when that end is absent.
  bool inject(InjectKind kind, unsigned count, End end, FrameSink& sink);

  // Fault settings. Drop counters act on frames entering the segment.
  void dropNext(uint32_t count) { faults_.dropNext = count; }
  void dropEvery(uint32_t k) { faults_.dropEvery = k; }
  void dropOff();
  void setDelay(uint32_t microseconds) { faults_.delayUs = microseconds; }
  // Cuts the link after slave `after` (1-based; 0 cuts the master's cable, the slave count cuts
  // the ring's return cable). Returns false when there is no such link.
  bool cutAfter(uint32_t after);
  // Restores the cut link.
  void restoreLinks();
  const FaultState& faults() const { return faults_; }
  const SegmentStats& stats() const { return stats_; }
  // "closed", "open" (line without ring) or "broken@K" / "cut@K".
  std::string topologyText() const;

 private:
  struct Slave {
    Esc esc;
    SlaveConfig config;
    std::array<Endpoint, kMaxPorts> peers{};
  };

  void connect(Endpoint a, Endpoint b);
  Endpoint& peerSlot(Endpoint at);
  std::optional<Endpoint> across(Endpoint from);
  std::optional<Endpoint> cutEndpoint() const;
  void refreshLinks();
  std::optional<End> route(End from);
  int passSlave(uint16_t slave, uint8_t inPort);
  bool processAt(Esc& esc, bool looped);
  bool markCirculating();

  std::vector<Slave> slaves_;
  std::array<Endpoint, 2> endPeers_{};
  bool ring_ = false;
  FaultState faults_;
  SegmentStats stats_;
  ProcessingUnit unit_;
  FrameLayout layout_;
  std::array<uint8_t, ecat::kMaxFrameSize> frame_{};
  size_t frameLength_ = 0;
};

}  // namespace orvx::sim
