/*
 * Implements FrameTiming. begin() bumps a serial instead of clearing every stamp. A stamp counts
 * only while its serial matches, so arrive() clears a stale port mask on first touch and arrival()
 * treats older stamps as absent.
 */
#include "sim/dc_timing.h"

namespace orvx::sim {

void FrameTiming::resize(size_t slaves) {
  stamps_.assign(slaves, Stamp{});
  latches_.clear();
  // Makes room for one latch request per slave, so requestLatch does not allocate while a frame is
  // processed.
  latches_.reserve(slaves);
  serial_ = 0;
}

void FrameTiming::begin(uint64_t hostNs) {
  ++serial_;
  startNs_ = hostNs;
  offsetNs_ = 0;
  latches_.clear();
}

void FrameTiming::arrive(size_t slave, uint8_t port) {
  if (slave >= stamps_.size() || port >= 4) return;
  Stamp& s = stamps_[slave];
  if (s.serial != serial_) {
    s.serial = serial_;
    s.ports = 0;
  }
  s.ports |= static_cast<uint8_t>(1u << port);
  s.at[port] = offsetNs_;
}

std::optional<uint64_t> FrameTiming::arrival(size_t slave, uint8_t port) const {
  if (slave >= stamps_.size() || port >= 4) return std::nullopt;
  const Stamp& s = stamps_[slave];
  if (s.serial != serial_ || !((s.ports >> port) & 1)) return std::nullopt;
  return s.at[port];
}

}  // namespace orvx::sim
