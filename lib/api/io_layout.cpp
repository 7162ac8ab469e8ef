#include "api/io_layout.h"

#include <algorithm>
#include <array>

#include "api/product_codes.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

using namespace product;

// How a module's digital ports sit in its data.
enum class PortKind : uint8_t {
  Bytes,      // port p is byte base + p (p taken modulo 256)
  Word,       // port p is byte p of a word of `width` bytes; no further ports
  Qm7108In,   // one channel per 4-byte block in bit 0, eight per port
  Qm7108Out,  // four outputs, one per 4-byte block in bit 0; the port number does not count
  Qm7115Out,  // six outputs in the low bits of byte 0; the port number does not count
};

struct PortLayout {
  PortKind kind;
  uint8_t width;
  size_t base = 0;
};

constexpr uint32_t kThirtyTwoChannelRevision = 2;

bool isThirtyTwoChannelVariant(const DeviceRecord& device) {
  return device.revision >> 20 == kThirtyTwoChannelRevision;
}

// The QN-03 keeps its digital channels behind its analog ones: the inputs after the 4-byte input
// channels, the outputs after the 2-byte output codes. Taking byte p as for other modules would
// hand out analog status and code bytes as digital channels.
constexpr size_t kQn03AnalogInputBytes = 4;
constexpr size_t kQn03AnalogOutputBytes = 2;

PortLayout inputLayout(const DeviceRecord& device) {
  if (device.productCode == kQm7108) return {PortKind::Qm7108In, 0};
  if (device.productCode == kQn03)
    return {PortKind::Bytes, 0, kQn03AnalogInputBytes * device.aiCount};
  if (isThirtyTwoChannelVariant(device)) {
    if (device.productCode == kQm7109) return {PortKind::Word, 4};
    if (device.productCode == kQm7112) return {PortKind::Word, 2};
  }
  return {PortKind::Bytes, 0};
}

PortLayout outputLayout(const DeviceRecord& device) {
  if (device.productCode == kQm7108) return {PortKind::Qm7108Out, 0};
  if (device.productCode == kQm7115) return {PortKind::Qm7115Out, 0};
  if (device.productCode == kQn03)
    return {PortKind::Bytes, 0, kQn03AnalogOutputBytes * device.aoVoltageCount};
  if (isThirtyTwoChannelVariant(device)) {
    if (device.productCode == kQm7107) return {PortKind::Word, 4};
    if (device.productCode == kQm7112) return {PortKind::Word, 2};
  }
  return {PortKind::Bytes, 0};
}

constexpr size_t kQm7108Block = 4;
constexpr size_t kQm7108PortStride = 32;

// The byte that holds a port, or false when the port does not exist in this span. Bytes of a
// word are the word's little-endian bytes, so one byte access sees what a word access would and
// cannot tear.
bool portByte(PortLayout layout, ImageSpan span, uint16_t port, size_t& at) {
  switch (layout.kind) {
    case PortKind::Bytes:
      at = layout.base + port % 256u;
      break;
    case PortKind::Word:
      if (port >= layout.width) return false;
      at = port;
      break;
    case PortKind::Qm7108In:
      at = kQm7108PortStride * port;
      break;
    case PortKind::Qm7108Out:
    case PortKind::Qm7115Out:
      at = 0;
      break;
  }
  return span.holds(at, 1);
}

// Channels 8 to 12 of a QM-7108 sit in the port-1 area, one per 4-byte block.
uint8_t readQm7108(const DeviceRecord& device, ImageSpan inputs, uint16_t port) {
  const size_t first = kQm7108PortStride * port;
  const int channels = port == 0 ? 8 : device.diCount - 8 + 1;
  uint8_t bits = 0;
  for (int i = 0; i < channels && i < 8; ++i) {
    const size_t at = first + kQm7108Block * i;
    if (inputs.holds(at, 1) && (inputs.data[at] & 1)) bits = static_cast<uint8_t>(bits | 1 << i);
  }
  return port == 0 ? bits : bits & 0x1F;
}

void writeQm7108(const DeviceRecord& device, ImageSpan outputs, uint8_t value) {
  for (int i = 0; i < device.doCount && i < 8; ++i) {
    const size_t at = kQm7108Block * i;
    if (!outputs.holds(at, 1)) break;
    outputs.data[at] = static_cast<uint8_t>((outputs.data[at] & ~1u) | ((value >> i) & 1u));
  }
}

struct AnalogOutputRow {
  uint32_t productCode;
  AnalogOutputLayout voltage;
  AnalogOutputLayout current;
};

constexpr AnalogOutputLayout kLowByte{0, 0};

// clang-format off
constexpr std::array<AnalogOutputRow, 5> kAnalogOutputs = {{
    {kQm7105, {0x8000, 4}, {0x8000, 4}},
    {kQm7106, {0x8000, 4}, {0x8000, 4}},
    {kQn01,   {0x8000, 2}, kLowByte},
    {kQn4_01, {0x8000, 2}, {0x8000, 2}},
    {kQn03,   {0x8100, 2}, kLowByte},
}};

constexpr std::array<uint32_t, 8> kAnalogInputModules = {
    kQm7101, kQm7102, kQm7104, kQn02, kQn03, kQn4_02, kQn4_03, kQn4_04};
// clang-format on

}  // namespace

bool inputPortExists(const DeviceRecord& device, ImageSpan inputs, uint16_t port) {
  size_t at = 0;
  return portByte(inputLayout(device), inputs, port, at);
}

bool outputPortExists(const DeviceRecord& device, ImageSpan outputs, uint16_t port) {
  size_t at = 0;
  return portByte(outputLayout(device), outputs, port, at);
}

uint8_t readDigitalPort(const DeviceRecord& device, ImageSpan inputs, uint16_t port) {
  const PortLayout layout = inputLayout(device);
  if (layout.kind == PortKind::Qm7108In) return readQm7108(device, inputs, port);
  size_t at = 0;
  return portByte(layout, inputs, port, at) ? inputs.data[at] : 0;
}

void writeDigitalPort(const DeviceRecord& device, ImageSpan outputs, uint16_t port, uint8_t value) {
  const PortLayout layout = outputLayout(device);
  size_t at = 0;
  if (!portByte(layout, outputs, port, at)) return;
  if (layout.kind == PortKind::Qm7108Out) {
    writeQm7108(device, outputs, value);
  } else if (layout.kind == PortKind::Qm7115Out) {
    outputs.data[0] = static_cast<uint8_t>((outputs.data[0] & 0xC0) | (value & 0x3F));
  } else {
    outputs.data[at] = value;
  }
}

bool isAnalogInputModule(uint32_t productCode) {
  return std::find(kAnalogInputModules.begin(), kAnalogInputModules.end(), productCode) !=
         kAnalogInputModules.end();
}

AnalogOutputLayout analogOutputLayout(uint32_t productCode, bool current) {
  for (const AnalogOutputRow& row : kAnalogOutputs) {
    if (row.productCode == productCode) return current ? row.current : row.voltage;
  }
  return kLowByte;
}

void storeAnalogOutput(const AnalogOutputLayout& layout, ImageSpan outputs, uint16_t channel,
                       uint16_t code) {
  uint8_t* at = outputs.data + layout.codeOffset(channel);
  if (layout.codeWidth() == 2) {
    writeLe16(at, code);
  } else {
    at[0] = static_cast<uint8_t>(code);
  }
}

}  // namespace orvx
