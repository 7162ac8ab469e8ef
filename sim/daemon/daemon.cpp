#include "sim/daemon/daemon.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace orvx::sim {
namespace {

constexpr size_t kFramesPerWakeup = 64;  // keeps one busy interface from starving the other
constexpr int kRealTimePriority = 40;    // below the master's cyclic thread

// Real slaves answer within microseconds whatever the host is doing; a daemon descheduled by a
// busy machine for milliseconds would make the master's frames time out where hardware would
// not. Where allowed, run at a real-time priority: the loop blocks in poll between frames, so
// this takes no time from anything else.
void answerLikeHardware() {
  sched_param parameter{};
  parameter.sched_priority = kRealTimePriority;
  sched_setscheduler(0, SCHED_FIFO, &parameter);
}

size_t endIndex(End end) {
  return static_cast<size_t>(end);
}

}  // namespace

Daemon::Daemon(DaemonOptions options, const SegmentConfig& config)
    : options_(std::move(options)), segment_(config), control_(segment_, *this) {}

Daemon::~Daemon() {
  if (signalFd_ >= 0) ::close(signalFd_);
  if (pidWritten_) ::unlink(options_.pidFile.c_str());
}

int Daemon::run() {
  std::string error;
  if (!setUp(error)) {
    std::fprintf(stderr, "orvx-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("orvx-sim ready\n");
  std::fflush(stdout);
  std::array<pollfd, 3 + ControlServer::kMaxClients + 1> fds{};
  for (;;) {
    size_t count = 0;
    fds[count++] = pollfd{signalFd_, POLLIN, 0};
    for (const RawPort& port : ports_) {
      if (port.isOpen()) fds[count++] = pollfd{port.fd(), POLLIN, 0};
    }
    const size_t portsEnd = count;
    count += server_.pollSet(&fds[count]);
    if (::poll(fds.data(), count, pollTimeoutMs()) < 0 && errno != EINTR) {
      std::fprintf(stderr, "orvx-sim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if (fds[0].revents != 0 && readSignal()) return 0;
    for (size_t i = 1; i < portsEnd; ++i) {
      if (fds[i].revents != 0)
        receiveFrom(fds[i].fd == ports_[0].fd() ? End::kPrimary : End::kSecondary);
    }
    server_.serve(&fds[portsEnd], count - portsEnd, control_);
    sendDue();
  }
}

bool Daemon::setUp(std::string& error) {
  if (segment_.hasSecondary() && options_.secondary.empty()) {
    error = "the segment file closes a ring ('ring on'): give --secondary IFACE";
    return false;
  }
  if (!segment_.hasSecondary() && !options_.secondary.empty()) {
    error = "--secondary needs 'ring on' in the segment file";
    return false;
  }
  answerLikeHardware();
  if (!openSignals(error) || !ports_[0].open(options_.primary, error)) return false;
  if (!options_.secondary.empty() && !ports_[1].open(options_.secondary, error)) return false;
  if (!options_.control.empty() && !server_.open(options_.control, error)) return false;
  return writePidFile(error);
}

bool Daemon::openSignals(std::string& error) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0 ||
      (signalFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC)) < 0) {
    error = std::string("signals: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool Daemon::writePidFile(std::string& error) {
  if (options_.pidFile.empty()) return true;
  std::ofstream out(options_.pidFile, std::ios::trunc);
  out << ::getpid() << "\n";
  if (!out.flush()) {
    error = "cannot write pid file " + options_.pidFile;
    return false;
  }
  pidWritten_ = true;
  return true;
}

bool Daemon::readSignal() {
  signalfd_siginfo info{};
  return ::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

void Daemon::receiveFrom(End end) {
  RawPort& port = ports_[endIndex(end)];
  for (size_t i = 0; i < kFramesPerWakeup; ++i) {
    const long length = port.receive(buffer_.data(), buffer_.size());
    if (length <= 0) return;
    segment_.transmit(end, buffer_.data(), static_cast<size_t>(length), *this);
  }
}

// Frames leave at once unless a delay is set or frames that are due already wait (order is
// kept; a late reply, due later, is overtaken).
void Daemon::deliver(End end, const uint8_t* frame, size_t length, uint32_t delayUs) {
  FrameQueue& queue = delayed_[endIndex(end)];
  const FrameQueue::Clock::time_point now = FrameQueue::Clock::now();
  if (delayUs == 0 && queue.nextDue() > now) {
    ports_[endIndex(end)].send(frame, length);
    return;
  }
  queue.push(frame, length, now + std::chrono::microseconds(delayUs));
}

void Daemon::sendDue() {
  for (size_t e = 0; e < delayed_.size(); ++e) {
    size_t length;
    while ((length = delayed_[e].pop(buffer_.data(), buffer_.size(), FrameQueue::Clock::now())) >
           0) {
      ports_[e].send(buffer_.data(), length);
    }
  }
}

int Daemon::pollTimeoutMs() const {
  const auto due = std::min(delayed_[0].nextDue(), delayed_[1].nextDue());
  if (due == FrameQueue::Clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - FrameQueue::Clock::now());
  return static_cast<int>(std::max<int64_t>(wait.count(), 0));
}

}  // namespace orvx::sim
