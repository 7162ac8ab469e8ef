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
#include <cstring>
#include <thread>

namespace orvx::bench {
namespace {

constexpr uint16_t kPingEtherType = 0x88B5;  // local experimental: the sim ignores it
constexpr size_t kFrameLength = 60;

int openSocket(const std::string& interface) {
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

// Waits up to 100 ms for a frame; returns its length or -1.
ssize_t receiveFrame(int fd, uint8_t* buffer, size_t size) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, 100) != 1) return -1;
  return recv(fd, buffer, size, 0);
}

}  // namespace

std::vector<double> rawPingPong(const std::string& near, const std::string& far, int rounds) {
  std::vector<double> samples;
  const int a = openSocket(near);
  const int b = openSocket(far);
  if (a < 0 || b < 0) {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return samples;
  }
  std::atomic<bool> done{false};
  std::thread echo([&] {
    uint8_t frame[1518];
    while (!done) {
      const ssize_t length = receiveFrame(b, frame, sizeof frame);
      if (length > 0) send(b, frame, static_cast<size_t>(length), 0);
    }
  });
  uint8_t frame[kFrameLength] = {};
  std::memset(frame, 0xFF, 6);
  frame[12] = kPingEtherType >> 8;
  frame[13] = kPingEtherType & 0xFF;
  uint8_t reply[1518];
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    send(a, frame, sizeof frame, 0);
    if (receiveFrame(a, reply, sizeof reply) <= 0) continue;
    samples.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  done = true;
  echo.join();
  close(a);
  close(b);
  return samples;
}

Summary summarize(std::vector<double>& samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100], samples.back()};
}

}  // namespace orvx::bench
