#include "sdo_capture.h"

namespace orvx::testing {
namespace {

// Ethernet header, then the EtherCAT header (length and type in one little-endian word).
constexpr size_t kEthernetHeader = 14;
constexpr uint16_t kEtherCatType = 0x88A4;
constexpr size_t kEtherCatHeader = 2;
// A datagram: command, index, address (4), length and flags (2), interrupt (2), data, working
// counter (2).
constexpr size_t kDatagramHeader = 10;
constexpr uint8_t kFpwr = 0x05;
constexpr uint16_t kLengthMask = 0x07FF;
constexpr uint16_t kMoreFollows = 0x8000;
// Mailbox header (6): length, address, channel, type in the low nibble and counter in bits 4-6.
constexpr size_t kMailboxHeader = 6;
constexpr uint8_t kMailboxCoe = 0x03;
// CoE header (2), service in bits 12-15; then the SDO command, index and subindex.
constexpr uint8_t kSdoRequest = 0x02;
constexpr uint8_t kDownloadInitiate = 0x01;  // client command specifier, bits 5-7

uint16_t word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

SdoDownloadCapture::SdoDownloadCapture(const std::string& interface, uint16_t index,
                                       uint8_t subIndex)
    : index_(index), subIndex_(subIndex) {
  char error[PCAP_ERRBUF_SIZE] = {};
  pcap_ = pcap_create(interface.c_str(), error);
  if (!pcap_) return;
  pcap_set_immediate_mode(pcap_, 1);
  pcap_set_timeout(pcap_, 50);
  if (pcap_activate(pcap_) < 0 || pcap_setdirection(pcap_, PCAP_D_IN) != 0) {
    pcap_close(pcap_);
    pcap_ = nullptr;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

SdoDownloadCapture::~SdoDownloadCapture() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (pcap_) pcap_close(pcap_);
}

int SdoDownloadCapture::downloads() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(counters_.size());
}

void SdoDownloadCapture::run() {
  while (!stop_) {
    pcap_pkthdr* header = nullptr;
    const uint8_t* data = nullptr;
    if (pcap_next_ex(pcap_, &header, &data) == 1) frame(data, header->caplen);
  }
}

void SdoDownloadCapture::frame(const uint8_t* data, size_t length) {
  if (length < kEthernetHeader + kEtherCatHeader || (data[12] << 8 | data[13]) != kEtherCatType) {
    return;
  }
  size_t at = kEthernetHeader + kEtherCatHeader;
  while (at + kDatagramHeader <= length) {
    const uint8_t* datagram = data + at;
    const uint16_t flags = word(datagram + 6);
    const size_t size = flags & kLengthMask;
    if (at + kDatagramHeader + size + 2 > length) return;
    const uint8_t* mailbox = datagram + kDatagramHeader;
    if (datagram[0] == kFpwr && size >= kMailboxHeader + 6 && (mailbox[5] & 0x0F) == kMailboxCoe &&
        mailbox[7] >> 4 == kSdoRequest && mailbox[8] >> 5 == kDownloadInitiate &&
        word(mailbox + 9) == index_ && mailbox[11] == subIndex_) {
      std::lock_guard lock(mutex_);
      counters_.insert((mailbox[5] >> 4) & 0x07);
    }
    if (!(flags & kMoreFollows)) return;
    at += kDatagramHeader + size + 2;
  }
}

}  // namespace orvx::testing
