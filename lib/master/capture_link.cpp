/*
 * Records traffic into a pcap file. PcapWriter writes the 24-byte file header once when it is
 * created, and then a 16-byte record header and the frame bytes for each frame. CaptureLink wraps
 * another link and passes each frame that was sent or received successfully to a shared writer.
 * captureProvider keeps the inner adapter listing and wraps every link that its open function
 * returns.
 */
#include "master/capture_link.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace orvx {
namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;  // microsecond time stamps
constexpr uint16_t kPcapMajor = 2;
constexpr uint16_t kPcapMinor = 4;
constexpr uint32_t kSnapLength = 65535;
constexpr uint32_t kLinkTypeEthernet = 1;

// pcap files are written in the byte order of the machine that writes them; the magic number
// tells readers which one it is.
struct FileHeader {
  uint32_t magic;
  uint16_t major;
  uint16_t minor;
  int32_t zone;
  uint32_t sigfigs;
  uint32_t snapLength;
  uint32_t linkType;
};
static_assert(sizeof(FileHeader) == 24);

struct RecordHeader {
  uint32_t seconds;
  uint32_t microseconds;
  uint32_t captured;
  uint32_t length;
};
static_assert(sizeof(RecordHeader) == 16);

}  // namespace

std::shared_ptr<PcapWriter> PcapWriter::create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  // The time zone offset and the accuracy field are 0; records carry raw epoch seconds.
  const FileHeader header{kPcapMagic, kPcapMajor, kPcapMinor, 0, 0, kSnapLength, kLinkTypeEthernet};
  // The header is flushed at once so the file holds a complete header before any frame; on failure
  // the file is closed and no writer exists.
  if (std::fwrite(&header, sizeof header, 1, file) != 1 || std::fflush(file) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return std::shared_ptr<PcapWriter>(new PcapWriter(file));
}

PcapWriter::~PcapWriter() {
  std::fclose(file_);
}

void PcapWriter::write(const uint8_t* frame, size_t captured, size_t length) {
  using namespace std::chrono;
  // Microseconds since the epoch are split into seconds and a remainder; for example, 1500000 µs
  // gives 1 s and 500000 µs.
  const auto now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  // Capped at the snap length declared in the header, while length keeps the frame's true size.
  captured = std::min<size_t>(captured, kSnapLength);
  const RecordHeader header{static_cast<uint32_t>(now / 1000000),
                            static_cast<uint32_t>(now % 1000000), static_cast<uint32_t>(captured),
                            static_cast<uint32_t>(length)};
  // The time stamp is taken before the lock; only the writes and the flush are serialized, so a
  // record's header and its bytes stay adjacent.
  const std::lock_guard guard(lock_);
  std::fwrite(&header, sizeof header, 1, file_);
  std::fwrite(frame, 1, captured, file_);
  std::fflush(file_);
}

int CaptureLink::send(const uint8_t* frame, size_t length) {
  const int result = inner_->send(frame, length);
  // Only frames the inner link accepted (result 0) are recorded.
  if (result == 0) writer_->write(frame, length, length);
  return result;
}

int CaptureLink::receive(uint8_t* buffer, size_t capacity) {
  const int result = inner_->receive(buffer, capacity);
  if (result > 0) {
    // result is the frame's length, of which at most capacity bytes are in buffer, so a frame
    // larger than the buffer is recorded truncated with its full length.
    writer_->write(buffer, std::min(static_cast<size_t>(result), capacity),
                   static_cast<size_t>(result));
  }
  return result;
}

LinkProvider captureProvider(LinkProvider inner, std::shared_ptr<PcapWriter> writer) {
  LinkProvider provider;
  provider.listAdapters = inner.listAdapters;
  // The inner open function is captured by value and the writer is shared, so every link opened
  // through this provider writes to the same file; a failed open passes through as null.
  provider.open = [open = inner.open, writer](const std::string& name) {
    std::unique_ptr<FrameLink> link = open(name);
    if (!link) return link;
    return std::unique_ptr<FrameLink>(std::make_unique<CaptureLink>(std::move(link), writer));
  };
  return provider;
}

}  // namespace orvx
