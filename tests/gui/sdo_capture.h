// Watches the frames that reach the virtual segment and counts the CoE SDO download requests
// the master sends to one object, so that a test sees how often a setting was written.
#pragma once

#include <pcap/pcap.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace orvx::testing {

class SdoDownloadCapture {
 public:
  // Captures on `interface` (the daemon's side of the veth pair, in the host's namespace).
  SdoDownloadCapture(const std::string& interface, uint16_t index, uint8_t subIndex);
  ~SdoDownloadCapture();
  SdoDownloadCapture(const SdoDownloadCapture&) = delete;
  SdoDownloadCapture& operator=(const SdoDownloadCapture&) = delete;

  bool running() const { return pcap_ != nullptr; }
  // Download requests seen so far. A mailbox write the master repeats carries the same mailbox
  // counter and is counted once.
  int downloads();

 private:
  void run();
  void frame(const uint8_t* data, size_t length);

  uint16_t index_;
  uint8_t subIndex_;
  pcap_t* pcap_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::set<uint8_t> counters_;
  std::thread thread_;
};

}  // namespace orvx::testing
