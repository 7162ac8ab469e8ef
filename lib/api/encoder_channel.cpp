/*
 * Maps product codes of the maker's counter modules to a kind bit and a channel count, finds a
 * channel's blocks in the device's slice of the process image, and runs the checks each encoder
 * function makes. checkEncoderCall tests, in order, that the library is open, that no bus fault is
 * flagged, that the code's kind is one the call serves, then the optional device checks, and last
 * the channel range. checkEncoderChannel runs the same checks under libraryLock.
 */
#include "api/encoder_channel.h"

#include "api/model_table.h"
#include "api/process_image.h"
#include "api/product_codes.h"
#include "api/return_codes.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

// Byte strides and sizes of one channel's blocks: channel c's input block starts at inStride × c
// and its output block at outStride × c.
struct BlockShape {
  size_t inStride, inSize, outStride, outSize;
};

BlockShape shapeOf(EncoderKind kind) {
  switch (kind) {
    case kLatchCounter:
      return {latch_counter::kInStride, latch_counter::kInSize, latch_counter::kOutStride,
              latch_counter::kOutSize};
    case kCompareEncoder:
      return {compare_encoder::kInStride, compare_encoder::kInSize, compare_encoder::kOutStride,
              compare_encoder::kOutSize};
    case kAbsoluteEncoder:
      break;
  }
  // Absolute encoders have no outputs, and the zero output size makes channelBlock leave the
  // output pointer null.
  return {absolute_encoder::kInStride, absolute_encoder::kInSize, 0, 0};
}

// The channel's blocks, when they lie inside the device's data.
bool channelBlock(Library& library, uint16_t device, EncoderKind kind, size_t channel,
                  ChannelBlock& block) {
  const BlockShape shape = shapeOf(kind);
  const ImageSpan inputs = deviceInputs(library.master, device);
  const size_t in = shape.inStride * channel;
  // Example for a QM-7204 channel 1: the input block is bytes 22 to 43 and the output block bytes
  // 20 to 38, and either one reaching past the device's data fails the lookup.
  if (!inputs.holds(in, shape.inSize)) return false;
  if (shape.outSize == 0) {
    block = ChannelBlock(inputs.data + in, nullptr);
    return true;
  }
  const ImageSpan outputs = deviceOutputs(library.master, device);
  const size_t out = shape.outStride * channel;
  if (!outputs.holds(out, shape.outSize)) return false;
  block = ChannelBlock(inputs.data + in, outputs.data + out);
  return true;
}

// 54 device not present, 57 cyclic operation not running, 58 not of the kind by its identity or
// without the channel's blocks; -1 when all pass.
int16_t deviceChecks(Library& library, uint32_t device, uint16_t channel, EncoderTarget& target) {
  if (device >= library.adapters.chosenRecord().deviceCount) {
    return status(ReturnCode::DeviceNotPresent);
  }
  if (!library.cycle.inOperation.load()) return status(ReturnCode::TaskNotRunning);
  const SlaveRecord& slave = slaveOfDevice(library.master.context, device);
  // The slave's own vendor and product code must give the same kind as the device table did, so a
  // table entry that differs from the slave is refused.
  if (slave.vendorId != kMakerVendorId || encoderKindOf(slave.productCode) != target.kind) {
    return status(ReturnCode::WrongDeviceKind);
  }
  // A channel beyond the module's count is refused below; its block may well be missing.
  if (channel < encoderChannelCount(slave.productCode) &&
      !channelBlock(library, target.device, target.kind, channel, target.block)) {
    return status(ReturnCode::WrongDeviceKind);
  }
  // -1 marks a pass because checkEncoderCall treats any value of 0 or more as a status to return.
  return -1;
}

}  // namespace

unsigned encoderKindOf(uint32_t productCode) {
  switch (productCode) {
    case product::kQm7119:
      return kLatchCounter;
    case product::kQm7204:
      return kCompareEncoder;
    case product::kQm7201:
    case product::kQm7202:
      return kAbsoluteEncoder;
    default:
      return 0;
  }
}

uint16_t encoderChannelCount(uint32_t productCode) {
  switch (productCode) {
    case product::kQm7119:
      return 3;
    case product::kQm7204:
    case product::kQm7201:
      return 2;
    case product::kQm7202:
      return 4;
    default:
      return 0;
  }
}

// Four little-endian bytes taken as two's complement, so FF FF FF FF reads as -1.
int32_t ChannelBlock::inI32(size_t offset) const {
  return static_cast<int32_t>(readLe32(in_ + offset));
}

// Writes through the output pointer, so only kinds that have outputs may use it.
void ChannelBlock::putI32(size_t offset, int32_t value) {
  writeLe32(out_ + offset, static_cast<uint32_t>(value));
}

int16_t checkEncoderCall(Library& library, uint32_t device, uint16_t channel,
                         const EncoderCall& call, EncoderTarget& target) {
  if (library.adapters.chosenRecord().open == 0) return status(ReturnCode::NotInitialised);
  if (library.cycle.busFault.load()) return status(ReturnCode::BusFault);
  // Devices beyond the tables have no product code at all.
  const uint32_t code = device < kMaxDevices ? library.devices.productCode[device] : 0;
  // Masking yields 0 both for an unknown code and for a kind the call does not serve; a QM-7119 on
  // a compare-only call gives 1 & 2 = 0.
  const unsigned kind = encoderKindOf(code) & call.kinds;
  if (kind == 0) {
    return call.kinds == kAbsoluteEncoder ? status(ReturnCode::DeviceNotPresent)
                                          : status(ReturnCode::WrongDeviceKind);
  }
  target.device = static_cast<uint16_t>(device);
  target.channel = channel;
  target.kind = static_cast<EncoderKind>(kind);
  // Without the device checks target.block keeps its null pointers, so such a call must not touch
  // the process data.
  if (call.deviceChecks) {
    if (int16_t failed = deviceChecks(library, device, channel, target); failed >= 0) {
      return failed;
    }
  }
  // Checked last, so a missing device, stopped cycle or wrong identity is reported first; a
  // QM-7201 channel 2 passes everything else and fails here.
  if (channel >= encoderChannelCount(code)) return status(ReturnCode::ChannelOutOfRange);
  return status(ReturnCode::Ok);
}

int16_t checkEncoderChannel(Library& library, uint32_t device, uint16_t channel,
                            const EncoderCall& call, EncoderTarget& target) {
  // The guard ends when the checks return, so the transfers or waits that follow run without the
  // lock.
  CriticalSectionGuard guard(library.cycle.libraryLock);
  return checkEncoderCall(library, device, channel, call, target);
}

}  // namespace orvx
