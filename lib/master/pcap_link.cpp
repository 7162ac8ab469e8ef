// The production frame link: one network adapter through libpcap, promiscuous, with immediate
// delivery, incoming frames only and non-blocking reads, so that the port can poll it.
#include <pcap/pcap.h>
#include <poll.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "master/frame_link.h"

namespace orvx {
namespace {

constexpr int kSnapshotLength = 65536;

class PcapLink final : public FrameLink {
 public:
  // The selectable descriptor is fetched once. It is -1 where the platform offers none, and
  // awaitFrame then returns at once without waiting.
  explicit PcapLink(pcap_t* handle) : handle_(handle), fd_(pcap_get_selectable_fd(handle)) {}
  // The link owns the handle from here on. Before it exists, openPcap closes a handle that failed
  // to configure itself.
  ~PcapLink() override { pcap_close(handle_); }

  int send(const uint8_t* frame, size_t length) override {
    return pcap_sendpacket(handle_, frame, static_cast<int>(length)) == 0 ? 0 : -1;
  }

  int receive(uint8_t* buffer, size_t capacity) override {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int result = pcap_next_ex(handle_, &header, &data);
    // In non-blocking mode, 0 means no frame was waiting. Errors and missing header or data both
    // become -1.
    if (result == 0) return 0;
    if (result < 0 || header == nullptr || data == nullptr) return -1;
    std::memcpy(buffer, data, std::min<size_t>(header->caplen, capacity));
    // At most `capacity` bytes are copied, but the full captured length is returned. A 1514-byte
    // frame read into a 1000-byte buffer copies 1000 bytes and returns 1514, so a caller can tell
    // the frame was cut.
    return static_cast<int>(header->caplen);
  }

  void awaitFrame(uint32_t maxMicros) override {
    if (fd_ < 0) return;
    pollfd readable{fd_, POLLIN, 0};
    // The wait is split into seconds and nanoseconds: 2500000 µs gives 2 s and 500000000 ns. The
    // poll result is ignored; a later receive returns 0 if nothing came.
    const timespec limit{static_cast<time_t>(maxMicros / 1000000),
                         static_cast<long>(maxMicros % 1000000) * 1000};
    ppoll(&readable, 1, &limit, nullptr);
  }

 private:
  pcap_t* handle_;
  int fd_;  // -1 where the platform offers none
};

bool configure(pcap_t* handle) {
  // Options are set before pcap_activate, and direction and non-blocking mode after it. The chain
  // stops at the first failure. Positive activate results are warnings and are accepted.
  return pcap_set_snaplen(handle, kSnapshotLength) == 0 && pcap_set_promisc(handle, 1) == 0 &&
         pcap_set_immediate_mode(handle, 1) == 0 && pcap_set_timeout(handle, 1) == 0 &&
         pcap_activate(handle) >= 0 && pcap_setdirection(handle, PCAP_D_IN) == 0 &&
         pcap_setnonblock(handle, 1, nullptr) == 0;
}

std::unique_ptr<FrameLink> openPcap(const std::string& name) {
  std::array<char, PCAP_ERRBUF_SIZE> error{};
  pcap_t* handle = pcap_create(name.c_str(), error.data());
  if (handle == nullptr) return nullptr;
  if (!configure(handle)) {
    pcap_close(handle);
    return nullptr;
  }
  return std::make_unique<PcapLink>(handle);
}

// Pseudo-devices that list like adapters but cannot carry EtherCAT frames.
bool isPseudoDevice(std::string_view name) {
  // Names are matched by prefix, so "usbmon1" is skipped as well.
  for (std::string_view prefix : {"any", "nflog", "nfqueue", "dbus", "bluetooth", "usbmon"}) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::string describe(const pcap_if_t& device) {
  std::string text = device.name;
  if (device.description != nullptr && device.description[0] != '\0') {
    text += " (";
    text += device.description;
    text += ")";
  }
  return text;
}

bool listPcapAdapters(std::vector<AdapterInfo>& adapters) {
  std::array<char, PCAP_ERRBUF_SIZE> error{};
  pcap_if_t* devices = nullptr;
  if (pcap_findalldevs(&devices, error.data()) != 0) {
    std::fprintf(stderr, "Error in pcap_findalldevs_ex: %s\n", error.data());
    return false;
  }
  // Entries are appended to the caller's vector without clearing it. The device list is freed only
  // after every name has been copied.
  for (const pcap_if_t* device = devices; device != nullptr; device = device->next) {
    if (isPseudoDevice(device->name)) continue;
    adapters.push_back(AdapterInfo{device->name, describe(*device)});
  }
  pcap_freealldevs(devices);
  return true;
}

}  // namespace

LinkProvider pcapLinkProvider() {
  return LinkProvider{listPcapAdapters, openPcap};
}

}  // namespace orvx
