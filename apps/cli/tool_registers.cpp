// reg read and reg write: the EtherCAT controller's registers and process RAM of one device.
#include "text_format.h"
#include "tool.h"

namespace orvx::cli {
namespace {

// Bytes per line of the text dump.
constexpr size_t kDumpWidth = 16;

}  // namespace

// Reads inv.length bytes starting at inv.address. In text mode, each line shows the address of its
// first byte. For example, 20 bytes at 0x0130 print as 16 bytes at 0x0130 and 4 bytes at 0x0140.
int Tool::registerRead(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  std::vector<uint8_t> bytes(inv.length);
  if (!check("ORVXS_ReadRegister",
             lib_->readRegister(inv.device, inv.address, inv.length, bytes.data()))) {
    return kExitFailure;
  }
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("address", inv.address);
    out_ << byteArray(json.key("bytes"), bytes).endObject().text() << '\n';
    return kExitOk;
  }
  for (size_t line = 0; line < bytes.size(); line += kDumpWidth) {
    // Only the last line can be shorter than kDumpWidth.
    const size_t length = std::min(kDumpWidth, bytes.size() - line);
    out_ << hex(inv.address + line, 4) << "  "
         << hexBytes(std::span<const uint8_t>(bytes).subspan(line, length)) << '\n';
  }
  return kExitOk;
}

int Tool::registerWrite(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  // The whole of inv.data is written, so the byte count comes from its size.
  const auto length = static_cast<uint16_t>(inv.data.size());
  if (!check("ORVXS_WriteRegister",
             lib_->writeRegister(inv.device, inv.address, length, inv.data.data()))) {
    return kExitFailure;
  }
  if (inv.json) {
    Json json;
    json.beginObject().field("device", inv.device).field("address", inv.address);
    out_ << byteArray(json.key("written"), inv.data).endObject().text() << '\n';
    return kExitOk;
  }
  // Text output echoes the start address and the bytes written.
  out_ << hex(inv.address, 4) << " <- " << hexBytes(inv.data) << '\n';
  return kExitOk;
}

}  // namespace orvx::cli
