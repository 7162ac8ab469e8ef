/*
 * Measures bare AF_PACKET round trips between two interfaces. rawPingPong opens a raw socket on
 * each end, bound to one EtherType, and runs an echo thread on the far socket. It times rounds on
 * the near socket, each round sending all frames of a shape before collecting as many replies.
 * summarize, measureFloor and printFloor turn the samples of both waiting modes into median, p99
 * and maximum, and pick the lower median. The done flag is the only state the two threads share;
 * the echo thread sees it within one reply timeout.
 */
#include "raw_pingpong.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace orvx::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kPingEtherType = 0x88B5;  // local experimental: the sim ignores it
constexpr size_t kMinFrame = 60;
constexpr size_t kMaxFrame = 1514;
constexpr auto kReplyTimeout = std::chrono::milliseconds(100);

int openSocket(const std::string& interface) {
  // Because the socket is bound to this EtherType, only frames of that type are received and
  // echoed.
  const int fd = socket(AF_PACKET, SOCK_RAW, htons(kPingEtherType));
  if (fd < 0) return -1;
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(kPingEtherType);
  address.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
  if (address.sll_ifindex == 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits until `deadline` for a frame; returns its length or -1.
ssize_t receiveFrame(int fd, uint8_t* buffer, size_t size, PingMode mode,
                     Clock::time_point deadline) {
  if (mode == PingMode::kBlocking) {
    // Rounded up to whole milliseconds, since poll takes milliseconds; a deadline already passed
    // returns -1 without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) != 1) return -1;
    return recv(fd, buffer, size, 0);
  }
  do {
    // In spinning mode, non-blocking receives repeat until the deadline, and at least one try is
    // made even when the deadline has passed.
    const ssize_t length = recv(fd, buffer, size, MSG_DONTWAIT);
    if (length > 0) return length;
  } while (Clock::now() < deadline);
  return -1;
}

// Sends back whatever arrives on `fd` until `done`.
void echo(int fd, PingMode mode, const std::atomic<bool>& done) {
  uint8_t frame[kMaxFrame];
  while (!done) {
    const ssize_t length =
        receiveFrame(fd, frame, sizeof frame, mode, Clock::now() + kReplyTimeout);
    if (length > 0) send(fd, frame, static_cast<size_t>(length), 0);
  }
}

// One round: all frames out, then all replies in. False when a reply did not come.
bool pingRound(int fd, const uint8_t* frame, PingShape shape, PingMode mode) {
  for (int f = 0; f < shape.frames; ++f) send(fd, frame, shape.frameLength, 0);
  uint8_t reply[kMaxFrame];
  // One deadline covers the whole round: with 3 frames, all three replies must arrive within the
  // same 100 ms.
  const auto deadline = Clock::now() + kReplyTimeout;
  for (int f = 0; f < shape.frames; ++f) {
    if (receiveFrame(fd, reply, sizeof reply, mode, deadline) <= 0) return false;
  }
  return true;
}

}  // namespace

std::vector<double> rawPingPong(const std::string& near, const std::string& far, int rounds,
                                PingMode mode, PingShape shape) {
  std::vector<double> samples;
  // Out-of-range lengths are clamped: a shape of 28 bytes is sent as 60 bytes, and one of 2000
  // bytes as 1514.
  shape.frameLength = std::clamp(shape.frameLength, kMinFrame, kMaxFrame);
  const int a = openSocket(near);
  const int b = openSocket(far);
  if (a < 0 || b < 0) {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return samples;
  }
  std::atomic<bool> done{false};
  std::thread echoing([&] { echo(b, mode, done); });
  uint8_t frame[kMaxFrame] = {};
  // Broadcast destination; bytes 12 and 13 carry the EtherType, high byte first.
  std::memset(frame, 0xFF, 6);
  frame[12] = kPingEtherType >> 8;
  frame[13] = kPingEtherType & 0xFF;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    // A round with a missing reply is left out of the samples, so fewer than `rounds` samples can
    // come back.
    if (!pingRound(a, frame, shape, mode)) continue;
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  done = true;
  echoing.join();
  close(a);
  close(b);
  return samples;
}

Summary summarize(std::vector<double>& samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  // With 5000 samples, the median is taken at index 2500 and p99 at index 4950.
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100], samples.back(),
          samples.size()};
}

const Summary& Floor::better() const {
  // On equal medians, blocking is chosen.
  return spinning.median < blocking.median ? spinning : blocking;
}

const char* Floor::betterName() const {
  return spinning.median < blocking.median ? "spinning" : "blocking";
}

Floor measureFloor(const std::string& near, const std::string& far, int rounds, PingShape shape) {
  std::vector<double> blocking = rawPingPong(near, far, rounds, PingMode::kBlocking, shape);
  std::vector<double> spinning = rawPingPong(near, far, rounds, PingMode::kSpinning, shape);
  return {summarize(blocking), summarize(spinning)};
}

void printFloor(const Floor& floor, const char* label) {
  std::printf(
      "%s floor: blocking median %.1f us p99 %.1f us; spinning median %.1f us p99 %.1f "
      "us; judged against %s\n",
      label, floor.blocking.median, floor.blocking.p99, floor.spinning.median, floor.spinning.p99,
      floor.betterName());
}

}  // namespace orvx::bench
