// Motion models on the wire, driven as a master's cyclic task drives them, with the segment's
// clock in the test's hand: each cycle writes the output image, moves the clock on by the cycle
// time and reads the input image. Fields of the images are read and written by offset and
// width, as the master's blocks place them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sim/module_bench.h"

namespace orvx::sim::test {

class MotionBench : public ModuleBench {
 public:
  static constexpr uint64_t kCycleNs = 1'000'000;

  explicit MotionBench(const std::string& model) : ModuleBench(model), now_(segment.now()) {
    segment.setClock([this] { return now_; });
  }

  // Into OP with the default process data, and the image sizes to match.
  void startOp() {
    ASSERT_EQ(startDefault(), ecat::al::kOp);
    outputs.assign(segment.model(1).processDataBytes(2), 0);
    inputs = readInputs();
  }

  void cycle(int count = 1) {
    for (int i = 0; i < count; ++i) {
      writeOutputs(outputs);
      now_ += kCycleNs;
      inputs = readInputs();
    }
  }
  // Cycles until `done()` holds; the cycles it took, or -1 after `limit`.
  template <class Done>
  int until(Done done, int limit = 20000) {
    for (int n = 1; n <= limit; ++n) {
      cycle();
      if (done()) return n;
    }
    return -1;
  }
  // Time passing without an exchange (mailbox traffic in PRE-OP, a master that pauses).
  void pass(uint64_t ns) { now_ += ns; }

  void put(size_t at, int64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) outputs.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  }
  int64_t in(size_t at, size_t bytes, bool isSigned = true) const {
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | inputs.at(at + i);
    if (!isSigned || bytes == 8) return static_cast<int64_t>(value);
    const uint64_t signBit = uint64_t{1} << (8 * bytes - 1);
    return static_cast<int64_t>((value ^ signBit) - signBit);
  }
  bool inBit(size_t at, int bit) const { return (inputs.at(at) >> bit) & 1; }
  void setBit(size_t at, int bit, bool on) {
    const auto mask = static_cast<uint8_t>(1u << bit);
    outputs.at(at) = static_cast<uint8_t>(on ? (outputs.at(at) | mask) : (outputs.at(at) & ~mask));
  }

  std::vector<uint8_t> outputs;
  std::vector<uint8_t> inputs;

 private:
  uint64_t now_;
};

}  // namespace orvx::sim::test
