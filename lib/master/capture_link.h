// Capturing the master's traffic: a frame link that hands every frame it sends or receives to a
// pcap file (Ethernet link type) and passes it on unchanged, for Wireshark and tshark.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "master/frame_link.h"

namespace orvx {

// One pcap file, shared by the links of a redundant pair. Records are written whole under a lock,
// so links may write from several threads.
class PcapWriter {
 public:
  // Creates the file and writes its header; nullptr when the file cannot be created.
  static std::shared_ptr<PcapWriter> create(const std::string& path);
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Writes one frame stamped with the wall clock; `length` is the frame's full length, of which
  // `captured` bytes are at `frame`.
  void write(const uint8_t* frame, size_t captured, size_t length);

 private:
  explicit PcapWriter(std::FILE* file) : file_(file) {}
  std::mutex lock_;
  std::FILE* file_;
};

class CaptureLink : public FrameLink {
 public:
  CaptureLink(std::unique_ptr<FrameLink> inner, std::shared_ptr<PcapWriter> writer)
      : inner_(std::move(inner)), writer_(std::move(writer)) {}
  int send(const uint8_t* frame, size_t length) override;
  int receive(uint8_t* buffer, size_t capacity) override;
  void awaitFrame(uint32_t maxMicros) override { inner_->awaitFrame(maxMicros); }

 private:
  std::unique_ptr<FrameLink> inner_;
  std::shared_ptr<PcapWriter> writer_;
};

// The provider `inner` with every opened link captured into `writer`.
LinkProvider captureProvider(LinkProvider inner, std::shared_ptr<PcapWriter> writer);

}  // namespace orvx
