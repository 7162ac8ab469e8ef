/*
 * Wraps one AF_PACKET raw socket for EtherCAT frames on a single interface. open() resolves the
 * interface index, creates a non-blocking socket filtered on the EtherCAT EtherType, binds it, and
 * asks for promiscuous reception. receive() and send() reuse the stored index, so open() must
 * succeed before either is called; the destructor closes the socket.
 */
#include "sim/daemon/raw_port.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "master/ethercat_protocol.h"

namespace orvx::sim {
namespace {

// Used for bind and for sendto. On a SOCK_RAW packet socket the frame carries its own Ethernet
// header, so this address only picks the interface and protocol.
sockaddr_ll linkAddress(int ifindex) {
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ecat::kEtherType);
  address.sll_ifindex = ifindex;
  return address;
}

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

RawPort::~RawPort() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawPort::open(const std::string& interface, std::string& error) {
  ifindex_ = static_cast<int>(if_nametoindex(interface.c_str()));
  if (ifindex_ == 0) {
    error = "no network interface '" + interface + "'";
    return false;
  }
  fd_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ecat::kEtherType));
  if (fd_ < 0) {
    error = systemError("raw socket for '" + interface + "' (needs root or CAP_NET_RAW)");
    return false;
  }
  const sockaddr_ll address = linkAddress(ifindex_);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = systemError("binding to '" + interface + "'");
    return false;
  }
  packet_mreq promiscuous{};
  promiscuous.mr_ifindex = ifindex_;
  promiscuous.mr_type = PACKET_MR_PROMISC;
  if (::setsockopt(fd_, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promiscuous, sizeof promiscuous) != 0) {
    error = systemError("promiscuous mode on '" + interface + "'");
    return false;
  }
  // Older kernels lack this option; receive() filters outgoing frames anyway.
  const int ignoreOutgoing = 1;
  ::setsockopt(fd_, SOL_PACKET, PACKET_IGNORE_OUTGOING, &ignoreOutgoing, sizeof ignoreOutgoing);
  return true;
}

long RawPort::receive(uint8_t* buffer, size_t capacity) {
  for (;;) {
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes recvfrom return the frame's full length even when it exceeds capacity, so
    // the check below can drop an oversized frame instead of passing on a cut-off one.
    const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN means the queue is empty. Frames shorter than the Ethernet header are skipped, so a
      // return of 0 always means nothing is waiting.
      return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
    // Drops this host's own sends, which matters where the kernel ignored PACKET_IGNORE_OUTGOING.
    if (from.sll_pkttype == PACKET_OUTGOING) continue;
    if (static_cast<size_t>(n) > capacity || n < static_cast<ssize_t>(ecat::kEthernetHeaderSize)) {
      continue;
    }
    // The EtherType field is bytes 12-13, read big-endian; a VLAN-tagged frame has another value
    // there and is skipped.
    if (((buffer[12] << 8) | buffer[13]) != ecat::kEtherType) continue;
    return static_cast<long>(n);
  }
}

bool RawPort::send(const uint8_t* frame, size_t length) {
  const sockaddr_ll address = linkAddress(ifindex_);
  const ssize_t n =
      ::sendto(fd_, frame, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A partial send counts as a failure.
  return n == static_cast<ssize_t>(length);
}

}  // namespace orvx::sim
