// A virtual EtherCAT segment: slaves (ESCs) joined port to port, one or two master ends, and
// the faults it shows on request. A frame the master sends travels the ports as the ESCs forward
// it (port 0 -> processing unit -> port 3 -> port 1 -> port 2 -> port 0; a closed port loops the
// frame to the next one; only a frame entering at port 0, or looped back at a closed port 0,
// passes a processing unit) until it reaches a master end or is lost.
//
// Built from a segment config as a tree: each slave's port 0 on the port of its parent that the
// config names (by default port 1 of the slave before it), the primary end on slave 1 port 0,
// with a ring the secondary end on port 1 of the last slave of the main line (slave 1, then port
// 1 to port 1). Each slave is an ESC with the EEPROM, AL state machine and DC clock of its device
// model.
//
// Time: a frame enters at the segment's clock time (host monotonic nanoseconds unless a test sets
// its own clock); each cable adds the delay of the slave it leads to (`cable`), each pass through
// an ESC its forwarding delay (`fwd`, plus `proc` through the processing unit, which only the way
// out takes; dc_timing.h says what a master's delay measurement makes of that).
//
// Not thread-safe: one owner (the daemon's loop, or a link that locks around it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/dc_timing.h"
#include "sim/device_model.h"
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
  uint64_t framesDropped = 0;      // by a drop fault, on the way in
  uint64_t repliesDropped = 0;     // processed, then lost on the way back by a drop fault
  uint64_t repliesDuplicated = 0;  // delivered a second time
  uint64_t repliesLate = 0;        // held back by a late fault
  uint64_t framesLost = 0;         // no way back, destroyed by an ESC, malformed, or not a frame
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
  // Host nanoseconds; must not go backwards.
  using Clock = std::function<uint64_t()>;

  explicit Segment(const SegmentConfig& config);

  size_t slaveCount() const { return slaves_.size(); }
  // Slave `index` (0-based, in frame order: its auto-increment position).
  Esc& esc(size_t index) { return slaves_[index].esc; }
  const Esc& esc(size_t index) const { return slaves_[index].esc; }
  const SlaveConfig& slaveConfig(size_t index) const { return slaves_[index].config; }
  // The device the slave is (its model with the slave's identity).
  const DeviceModel& model(size_t index) const { return *slaves_[index].model; }
  bool hasSecondary() const { return ring_; }

  // Replaces the clock (tests). ESCs see the new time from the next frame on.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  uint64_t now() const { return clock_(); }

  // Runs one frame that the master sent at `from` through the segment. What comes out at a
  // master end goes to `sink`, at most one frame. Frames shorter than an Ethernet header or
  // longer than 1518 bytes never reach a slave; short ones are padded to 60 bytes as the
  // sender's adapter does on a wire.
  void transmit(End from, const uint8_t* frame, size_t length, FrameSink& sink);

  // Sends `count` injected frames of `kind` to master end `end`. False when that end is absent.
  bool inject(InjectKind kind, unsigned count, End end, FrameSink& sink);
  // Sends another station's datagram frame to master end `end`. False when that end is absent
  // or the datagram does not fit a frame.
  bool inject(const ForeignDatagram& datagram, End end, FrameSink& sink);

  // Fault settings: lost, repeated and late frames (faults.h). Request drops count the frames
  // entering the segment, reply faults the frames leaving it.
  FaultState& faults() { return faults_; }
  // Cuts the cable into slave `after` + 1 (in a line: the link after slave `after`; 0 cuts the
  // master's cable, the slave count cuts the ring's return cable). Returns false when there is
  // no such link.
  bool cutAfter(uint32_t after);
  // Restores the cut link.
  void restoreLinks();

  // Faults on one slave (`index` 0-based). Power cycle: memory back to reset values (station
  // address 0, INIT), alias and PDI configuration reloaded from the EEPROM (which keeps its
  // words), DC clock restarted.
  void powerCycle(size_t index);
  // Puts another device in the slave's place, freshly powered on. False (nothing changed) when
  // it has fewer ports than the slave has cables.
  bool replace(size_t index, const SlaveConfig& config, std::string& error);
  // Pulls / restores the cable into the slave's port 0: it and everything behind it stop
  // answering the primary end (with a ring, they answer through the secondary end).
  void unplug(size_t index);
  void plug(size_t index);
  bool unplugged(size_t index) const { return slaves_[index].unplugged; }
  // The device raises AL error `code` and falls back to `state` (0: OP to SAFE-OP, else stays).
  void raiseAlError(size_t index, uint16_t code, uint16_t state = 0);

  // Distributed clocks as built: the time from the moment a frame from the primary end enters
  // slave 1's port 0 to the moment it enters this slave's port 0 (what the master's propagation
  // delay measurement estimates). nullopt when the slave is not reached from the primary end.
  std::optional<uint64_t> trueDelay(size_t index);
  const FaultState& faults() const { return faults_; }
  const SegmentStats& stats() const { return stats_; }
  // "closed", "open" (line without ring) or "broken@K" / "cut@K".
  std::string topologyText() const;

 private:
  struct Slave {
    Esc esc;
    SlaveConfig config;
    std::shared_ptr<const DeviceModel> model;
    std::array<Endpoint, kMaxPorts> peers{};
    bool unplugged = false;
  };

  Slave buildSlave(const SlaveConfig& config, size_t index) const;
  void buildTopology();
  size_t mainLineEnd() const;
  void connect(Endpoint a, Endpoint b);
  Endpoint& peerSlot(Endpoint at);
  bool linkDown(Endpoint at) const;
  std::optional<Endpoint> across(Endpoint from);
  std::optional<Endpoint> cutEndpoint() const;
  uint32_t cableDelay(Endpoint a, Endpoint b) const;
  void refreshLinks();
  std::optional<End> route(End from, bool process);
  int passSlave(uint16_t slave, uint8_t inPort, bool process);
  bool processAt(uint16_t slave, bool looped);
  bool markCirculating();
  void deliverReply(End end, FrameSink& sink);
  void commitLatches();

  std::vector<Slave> slaves_;
  std::array<Endpoint, 2> endPeers_{};
  bool ring_ = false;
  bool fastEeprom_ = false;
  FaultState faults_;
  SegmentStats stats_;
  ProcessingUnit unit_;
  FrameLayout layout_;
  std::array<uint8_t, ecat::kMaxFrameSize> frame_{};
  size_t frameLength_ = 0;
  FrameTiming timing_;
  Clock clock_;
};

}  // namespace orvx::sim
