// A module model on the wire, driven as a master drives it: the mailbox bench's station address,
// mailbox and SDO transfers (the module is slave 2, behind a plain slave), plus process-data sync
// managers with FMMUs that map the outputs at logical kOutputs and the inputs at kInputs, and the
// control channel on the same segment.
#pragma once

#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/modules/module_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {

inline constexpr uint32_t kOutputs = 0x00010000;
inline constexpr uint32_t kInputs = 0x00020000;

class ModuleBench : public MailboxBench {
 public:
  explicit ModuleBench(const std::string& model)
      : MailboxBench(*findDeviceModel(model)), control(segment, sink) {}

  // Sets SM2/SM3 to these lengths at the model's addresses, maps them, and requests SAFE-OP,
  // then `state` (SAFE-OP or OP). Returns the AL status at the end.
  uint16_t start(uint16_t outputBytes, uint16_t inputBytes, uint16_t state = ecat::al::kOp) {
    const std::vector<SyncManagerSpec>& sms = segment.model(1).syncManagers;
    setSm(2, sms[2].start, outputBytes, 0x64, outputBytes > 0 ? 1 : 0);
    setSm(3, sms[3].start, inputBytes, 0x20, inputBytes > 0 ? 1 : 0);
    mapFmmu(0, kOutputs, sms[2].start, outputBytes, ecat::fmmu::kTypeWrite);
    mapFmmu(1, kInputs, sms[3].start, inputBytes, ecat::fmmu::kTypeRead);
    outputBytes_ = outputBytes;
    inputBytes_ = inputBytes;
    const uint16_t status = requestState(ecat::al::kSafeOp);
    if (status != ecat::al::kSafeOp || state == ecat::al::kSafeOp) return status;
    return requestState(state);
  }
  // With the lengths of the model's default assignment.
  uint16_t startDefault(uint16_t state = ecat::al::kOp) {
    const DeviceModel& m = segment.model(1);
    return start(m.processDataBytes(2), m.processDataBytes(3), state);
  }

  // LWR of the outputs; the working counter.
  uint16_t writeOutputs(std::vector<uint8_t> bytes) {
    bytes.resize(outputBytes_, 0);
    return single(segment, logical(ecat::kLwr, kOutputs, std::move(bytes))).wkc;
  }
  // LRD of the inputs (empty when the slave did not answer).
  std::vector<uint8_t> readInputs() {
    const Datagram d =
        single(segment, logical(ecat::kLrd, kInputs, std::vector<uint8_t>(inputBytes_)));
    return d.wkc == 1 ? d.data : std::vector<uint8_t>();
  }

  // A control-channel line for this slave: "get-do" becomes "get-do 2".
  std::string command(const std::string& verb, const std::string& arguments = "") {
    return control.execute(verb + " 2" + (arguments.empty() ? "" : " " + arguments));
  }

  ModuleDevice& module() { return *moduleOf(esc()); }

  Capture sink;
  Control control;

 private:
  void mapFmmu(int n, uint32_t logicalStart, uint16_t physical, uint16_t length, uint8_t type) {
    std::vector<uint8_t> block(16, 0);
    put32(&block[0], logicalStart);
    put16(&block[4], length);
    block[7] = 7;
    put16(&block[8], physical);
    block[11] = type;
    block[12] = length > 0 ? 1 : 0;
    fpwr(static_cast<uint16_t>(ecat::reg::kFmmuBase + 16 * n), block);
  }

  uint16_t outputBytes_ = 0;
  uint16_t inputBytes_ = 0;
};

}  // namespace orvx::sim::test
