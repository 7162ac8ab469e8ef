// One network interface opened for EtherCAT frames: a raw AF_PACKET socket bound to the
// interface and to EtherType 0x88A4, promiscuous, non-blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvx::sim {

class RawPort {
 public:
  RawPort() = default;
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;
  ~RawPort();

  // Opens `interface`. False with `error` saying why (no such interface, no privilege...).
  bool open(const std::string& interface, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Takes one waiting frame that came in from the wire. Frames this host sent itself, other
  // EtherTypes and frames longer than `capacity` are skipped. Returns the frame's length, 0 when
  // nothing is waiting, -1 on a socket error.
  long receive(uint8_t* buffer, size_t capacity);
  // Sends one frame out of the interface. False on failure.
  bool send(const uint8_t* frame, size_t length);

 private:
  int fd_ = -1;
  int ifindex_ = 0;
};

}  // namespace orvx::sim
