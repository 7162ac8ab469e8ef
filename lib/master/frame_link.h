// The frame link: the thin seam between the master's port and whatever carries its Ethernet
// frames. Production uses libpcap on a network adapter; tests plug in the in-process virtual
// segment. Nothing above the port knows which one it talks to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvx {

// One open adapter. Frames are whole Ethernet frames (destination MAC first).
// A link is used by several threads, but the port serialises receive() under its receive lock;
// send() may be called concurrently and must be safe for that.
class FrameLink {
 public:
  virtual ~FrameLink() = default;
  // Sends one frame. Returns 0 when it was handed to the medium, -1 on failure.
  virtual int send(const uint8_t* frame, size_t length) = 0;
  // Fetches one received frame without waiting. Returns the frame's full length (which may exceed
  // `capacity`: only `capacity` bytes are then copied), 0 when nothing is waiting, -1 on failure.
  virtual int receive(uint8_t* buffer, size_t capacity) = 0;
  // Blocks until a frame may be waiting, for at most `maxMicros`. A link that cannot wait
  // returns at once, and the port then polls it as fast as it can.
  virtual void awaitFrame(uint32_t maxMicros) { (void)maxMicros; }
};

struct AdapterInfo {
  std::string name;         // what open() takes
  std::string description;  // what a user recognises the adapter by
};

// The table of operations a transport offers: list its adapters and open one.
struct LinkProvider {
  // Returns false when the transport failed to list adapters (and prints why).
  std::function<bool(std::vector<AdapterInfo>& adapters)> listAdapters;
  // Returns nullptr when the adapter cannot be opened.
  std::function<std::unique_ptr<FrameLink>(const std::string& name)> open;
};

// The provider the port uses. Defaults to libpcap.
LinkProvider linkProvider();
// Replaces the provider (tests); an empty provider restores libpcap.
void setLinkProvider(LinkProvider provider);
// The libpcap provider.
LinkProvider pcapLinkProvider();

}  // namespace orvx
