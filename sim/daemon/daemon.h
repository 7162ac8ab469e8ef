// The orvx-sim daemon: a virtual segment on one or two network interfaces, with its control
// channel. One thread; it sleeps in poll() until a frame, a control line, a signal or a delayed
// frame's due time wakes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/control.h"
#include "sim/daemon/control_server.h"
#include "sim/daemon/options.h"
#include "sim/daemon/raw_port.h"
#include "sim/frame_queue.h"
#include "sim/segment.h"

namespace orvx::sim {

class Daemon final : private FrameSink {
 public:
  Daemon(DaemonOptions options, const SegmentConfig& config);
  ~Daemon();

  // Opens interfaces, control socket and pid file, prints the ready line and serves until
  // SIGTERM or SIGINT. Returns the process exit code; setup errors go to standard error.
  int run();

 private:
  void deliver(End end, const uint8_t* frame, size_t length, uint32_t delayUs) override;
  bool setUp(std::string& error);
  bool openSignals(std::string& error);
  bool writePidFile(std::string& error);
  void receiveFrom(End end);
  void sendDue();
  int pollTimeoutMs() const;
  bool readSignal();

  DaemonOptions options_;
  Segment segment_;
  Control control_;
  std::array<RawPort, 2> ports_;
  std::array<FrameQueue, 2> delayed_;
  ControlServer server_;
  int signalFd_ = -1;
  bool pidWritten_ = false;
  std::array<uint8_t, 2048> buffer_{};
};

}  // namespace orvx::sim
