/*
 * Builds the segment from its config and applies link faults to it. Each slave becomes an ESC set
 * up from its device model: EEPROM image and timing, DC start, AL state machine, mailbox and
 * module attachments. Cables are then joined into a tree, with an optional return cable to the
 * secondary end. Each cable is stored twice, with each endpoint's peer slot naming the other. A
 * cable counts as down when either side is the cut endpoint or an unplugged slave's port 0. Every
 * method that changes cables or their state ends with refreshLinks, which rewrites each ESC's port
 * link mask.
 */
#include "sim/segment.h"

#include <chrono>

#include "sim/al_state.h"
#include "sim/eeprom_file.h"
#include "sim/mailbox_device.h"
#include "sim/modules/module_device.h"
#include "sim/sii_image.h"

namespace orvx::sim {
namespace {

// Used when the config gives no DC start. Slave index i starts at (i + 1) ms, so index 2 starts at
// 3,000,000 ns.
constexpr uint64_t kDefaultDcStepNs = 1'000'000;  // local clocks 1 ms apart by position

uint64_t steadyNanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

EscIdentity identityOf(const DeviceModel& model) {
  EscIdentity identity;
  identity.portCount = model.ports;
  identity.ramKiB = model.ramKiB;
  identity.dc = model.dc;
  identity.alias = model.alias;
  return identity;
}

Endpoint slavePort(size_t index, uint8_t port) {
  return Endpoint{Endpoint::kSlave, static_cast<uint16_t>(index), port};
}

Endpoint masterEnd(End end) {
  return Endpoint{Endpoint::kMaster, static_cast<uint16_t>(end), 0};
}

}  // namespace

// clock_ is set in the initializer list because buildSlave calls now() for every slave. The slaves
// must exist before buildTopology indexes them, and the links are refreshed only once the cables
// are in place.
Segment::Segment(const SegmentConfig& config)
    : ring_(config.ring), fastEeprom_(config.fastEeprom), clock_(&steadyNanoseconds) {
  slaves_.reserve(config.slaves.size());
  for (size_t i = 0; i < config.slaves.size(); ++i) {
    slaves_.push_back(buildSlave(config.slaves[i], i));
  }
  timing_.resize(slaves_.size());
  buildTopology();
  refreshLinks();
}

// The slave's ESC as its device model describes it, freshly powered on.
Segment::Slave Segment::buildSlave(const SlaveConfig& config, size_t index) const {
  // The model is shared so the Slave can keep it for model(index).
  auto model = std::make_shared<const DeviceModel>(deviceModelOf(config));
  Esc esc(identityOf(*model));
  // The model's own EEPROM image wins; an empty one is replaced by an SII image built from the
  // model.
  esc.eeprom().load(model->eepromImage.empty() ? buildSiiImage(*model) : model->eepromImage,
                    model->eepromBytes);
  esc.eeprom().setReadSize8(model->eeprom8);
  esc.eeprom().setBusyPolls(model->eepromBusyPolls);
  const EepromTime eepromTime = eepromTimeOf(*model, fastEeprom_);
  // The busy times are converted from µs to ns, so a readUs of 50 becomes 50,000.
  esc.eeprom().setBusyTime(uint64_t{eepromTime.readUs} * 1000, uint64_t{eepromTime.writeUs} * 1000);
  if (model->eepromSave) esc.eeprom().setWriteListener(eepromSaver(model->eepromFile));
  const uint64_t start = config.dcStartNs.value_or(kDefaultDcStepNs * (index + 1));
  esc.dc().configure(model->dc, {start, config.driftPpm});
  esc.setAlHandler(std::make_unique<AlStateMachine>(alRequirementsOf(*model)));
  // The ESC gets the segment time before powerOn, the same order powerCycle uses.
  esc.setNow(now());
  esc.powerOn();
  // What serves the device beyond its ESC (mailbox servers, module models) attaches here.
  attachMailbox(esc, *model);
  attachModule(esc, *model);
  // Peers start empty and the slave starts plugged in. buildTopology or replace fills in the peers
  // afterwards.
  return Slave{std::move(esc), config, std::move(model), {}, false};
}

// Each slave's port 0 on its parent's port; a parent that the config cannot give (a config
// built by hand with a forward reference, a missing or a taken port) leaves the slave unplugged
// from the tree rather than breaking it.
void Segment::buildTopology() {
  const size_t n = slaves_.size();
  if (n == 0) {
    // With no slaves, a ring is a single cable between the two master ends.
    if (ring_) connect(masterEnd(End::kPrimary), masterEnd(End::kSecondary));
    return;
  }
  connect(masterEnd(End::kPrimary), slavePort(0, 0));
  for (size_t i = 1; i < n; ++i) {
    const SlaveConfig& c = slaves_[i].config;
    // A negative parent means the slave before. With default parents on 3 slaves, this gives
    // 0.p1–1.p0 and 1.p1–2.p0.
    const size_t parent = c.parent < 0 ? i - 1 : static_cast<size_t>(c.parent);
    // This skips forward or self references, the parent's port 0 (its own uplink) and ports beyond
    // kMaxPorts.
    if (parent >= i || c.parentPort == 0 || c.parentPort >= kMaxPorts) continue;
    if (peerSlot(slavePort(parent, c.parentPort)).kind != Endpoint::kNone) continue;
    connect(slavePort(parent, c.parentPort), slavePort(i, 0));
  }
  // In the 3-slave example, mainLineEnd is 2, so the secondary end goes on slave 2's port 1.
  if (ring_) connect(slavePort(mainLineEnd(), 1), masterEnd(End::kSecondary));
}

size_t Segment::mainLineEnd() const {
  // This follows port 1 from slave 0 for as long as it leads to a slave. It needs at least one
  // slave, and buildTopology calls it only when there is one.
  size_t at = 0;
  while (slaves_[at].peers[1].kind == Endpoint::kSlave) at = slaves_[at].peers[1].index;
  return at;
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
  // With no slaves, the only cable left to cut is the one between the master ends.
  if (slaves_.empty()) return masterEnd(End::kPrimary);
  // after < n marks slave `after`'s port 0, which is the cable into it. A value of 0 is therefore
  // the master's primary cable.
  if (after < slaves_.size()) return slavePort(after, 0);
  return masterEnd(End::kSecondary);
}

bool Segment::linkDown(Endpoint at) const {
  if (at.kind == Endpoint::kSlave && at.port == 0 && slaves_[at.index].unplugged) return true;
  const std::optional<Endpoint> cut = cutEndpoint();
  return cut && *cut == at;
}

// The endpoint at the far end of the cable on `from`, if there is a cable and it is not cut.
std::optional<Endpoint> Segment::across(Endpoint from) {
  const Endpoint peer = peerSlot(from);
  // Both ends are tested because a cut or an unplug marks only one endpoint of the cable.
  if (peer.kind == Endpoint::kNone || linkDown(from) || linkDown(peer)) return std::nullopt;
  return peer;
}

// A cable takes the delay of the slave whose port 0 it leads to; the ring's return cable (and
// the one between the two ends of an empty ring) the default.
uint32_t Segment::cableDelay(Endpoint a, Endpoint b) const {
  // Either side may be the slave's port 0, since connect is called in both orders.
  for (const Endpoint& e : {a, b}) {
    if (e.kind == Endpoint::kSlave && e.port == 0) return slaves_[e.index].config.cableNs;
  }
  return kDefaultCableNs;
}

void Segment::refreshLinks() {
  for (size_t i = 0; i < slaves_.size(); ++i) {
    uint8_t mask = 0;
    for (uint8_t port = 0; port < kMaxPorts; ++port) {
      // Bit p is set when port p has a live cable. Cables up on ports 0 and 1 give a mask of 3.
      if (across(slavePort(i, port))) mask |= static_cast<uint8_t>(1u << port);
    }
    slaves_[i].esc.setPortLinks(mask);
  }
}

bool Segment::cutAfter(uint32_t after) {
  const size_t n = slaves_.size();
  // Without a ring the limit is n - 1; with a ring it is n, which means the return cable. With 3
  // slaves and no ring, 3 is refused. Setting a cut replaces any earlier one.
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
    // The number is the stored cutAfter value.
    return (ring_ ? "broken@" : "cut@") + std::to_string(faults_.cutAfter);
  }
  return ring_ ? "closed" : "line";
}

// Only the ESC restarts; its cables, unplugged flag and config stay as they were.
void Segment::powerCycle(size_t index) {
  Esc& esc = slaves_[index].esc;
  esc.setNow(now());
  esc.powerOn();
}

bool Segment::replace(size_t index, const SlaveConfig& config, std::string& error) {
  const std::array<Endpoint, kMaxPorts> peers = slaves_[index].peers;
  // Ports are checked before anything is built, so a failure leaves the slave untouched. A cable
  // on port 2 with ports=2 fails.
  for (uint8_t port = 0; port < kMaxPorts; ++port) {
    if (peers[port].kind != Endpoint::kNone && port >= config.ports) {
      error = "the new device has " + std::to_string(config.ports) + " ports, but port " +
              std::to_string(port) + " has a cable";
      return false;
    }
  }
  SlaveConfig placed = config;
  // The tree position fields are kept from the old slave, so the config still matches the cables
  // actually in place.
  placed.parent = slaves_[index].config.parent;
  placed.parentPort = slaves_[index].config.parentPort;
  placed.line = slaves_[index].config.line;
  Slave fresh = buildSlave(placed, index);
  // The peers on the far side still name this index and port, so only this side needs its cables
  // copied.
  fresh.peers = peers;
  fresh.unplugged = slaves_[index].unplugged;
  slaves_[index] = std::move(fresh);
  // The fresh ESC has no link mask until refreshLinks sets one.
  refreshLinks();
  return true;
}

void Segment::unplug(size_t index) {
  slaves_[index].unplugged = true;
  refreshLinks();
}

void Segment::plug(size_t index) {
  slaves_[index].unplugged = false;
  refreshLinks();
}

void Segment::raiseAlError(size_t index, uint16_t code, uint16_t state) {
  Esc& esc = slaves_[index].esc;
  // The AL handler sees the current segment time when the error is raised.
  esc.setNow(now());
  esc.al().raiseError(esc, code, state);
}

}  // namespace orvx::sim
