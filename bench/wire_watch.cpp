/*
 * Counts and optionally timestamps process-data frames on one interface through a raw packet
 * socket bound to the EtherCAT EtherType, with kernel receive timestamps turned on. start opens
 * the socket and runs run() on its own thread, which polls until stop() clears running_; stop
 * joins that thread before closing the socket and returning arrivals_, so arrivals_ and cpu_ are
 * only read after the thread has ended. Times are relative to the first frame received, and a gap
 * above kCycleGapUs starts a new cycle in cycles_. running_ is never set back to true, so a watch
 * runs at most once.
 */
#include "wire_watch.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "master/ethercat_protocol.h"

namespace orvx::bench {
namespace {

// Frames of one cycle leave within this of each other; a new cycle starts after a longer gap.
constexpr double kCycleGapUs = 300;
// 14 bytes of Ethernet header plus the 2-byte EtherCAT frame header.
constexpr size_t kCommandAt = 16;  // first datagram's command: Ethernet and EtherCAT headers

bool isProcessData(uint8_t command) {
  return command == ecat::kLrw || command == ecat::kLrd || command == ecat::kLwr;
}

// The kernel's receive time of the frame (wall-clock µs; only differences are used), so that a
// watch thread descheduled by a loaded machine does not add its own delay to the figures.
double kernelMicros(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec t{};
      std::memcpy(&t, CMSG_DATA(c), sizeof t);
      return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    }
  }
  // Without a timestamp message the system clock is used, which is on the same wall-clock scale as
  // the kernel stamps.
  return std::chrono::duration<double, std::micro>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

WireWatch::~WireWatch() {
  if (thread_.joinable()) stop();
}

bool WireWatch::start(const std::string& interface) {
  // A raw AF_PACKET socket needs CAP_NET_RAW, so without it start returns false.
  fd_ = socket(AF_PACKET, SOCK_RAW, htons(ecat::kEtherType));
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ecat::kEtherType);
  // if_nametoindex gives 0 for an unknown name, which the check below rejects.
  address.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
  if (fd_ < 0 || address.sll_ifindex == 0 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }
  const int on = 1;
  // The result is not checked; without timestamps kernelMicros falls back to the system clock.
  setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  thread_ = std::thread([this] { run(); });
  return true;
}

std::vector<double> WireWatch::stop() {
  // The thread notices within one 50 ms poll timeout.
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return arrivals_;
}

void WireWatch::run() {
  uint8_t frame[1518];
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(timespec))];
  double origin = -1;
  // Far in the past so the first process-data frame always opens a cycle.
  double last = -1e9;
  while (running_) {
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, 50) != 1) continue;
    sockaddr_ll from{};
    iovec data{frame, sizeof frame};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = recvmsg(fd_, &message, 0);
    const double stamp = kernelMicros(message);
    // The origin is taken from the first frame received of any kind, including frames skipped
    // below.
    if (origin < 0) origin = stamp;
    const double now = stamp - origin;
    // Also skips a failed recvmsg (length -1), frames sent from this side and frames whose first
    // command is not logical.
    if (length <= static_cast<ssize_t>(kCommandAt) || from.sll_pkttype == PACKET_OUTGOING ||
        !isProcessData(frame[kCommandAt])) {
      continue;
    }
    // Frames at 0, 120 and 1000 us give gaps of 120 and 880, so two cycles: one at 0 and one at
    // 1000.
    if (now - last > kCycleGapUs) cycles_++;
    last = now;
    if (keepArrivals_) arrivals_.push_back(now);
  }
  // Read by the thread itself, since the thread CPU clock is per thread.
  cpu_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace orvx::bench
