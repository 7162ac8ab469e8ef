// A stand-in for the CoE transport: records every SDO transfer the library makes and answers
// uploads from a table, so tests see the exact objects, bytes and timeouts of each write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "api/library.h"
#include "api/sdo_access.h"

namespace orvx::testing {

struct SdoCall {
  bool upload;
  uint16_t slave;
  uint16_t index;
  uint8_t subIndex;
  bool completeAccess;
  std::vector<uint8_t> data;  // downloads: the bytes sent; uploads: the bytes delivered
  uint32_t timeout;
};

// Installs itself as the library's transport for its lifetime.
class SdoRecorder {
 public:
  explicit SdoRecorder(Library& library) : library_(library) { install(); }
  ~SdoRecorder() { library_.sdo = masterSdoTransport(); }
  SdoRecorder(const SdoRecorder&) = delete;
  SdoRecorder& operator=(const SdoRecorder&) = delete;

  std::vector<SdoCall> calls;
  std::map<std::pair<uint16_t, uint8_t>, std::vector<uint8_t>> objects;  // upload answers
  int workingCounter = 1;  // what every transfer returns
  // Pushed into the error ring by every transfer when set (an abort from the device).
  bool abortEach = false;
  int32_t abortCode = 0x06020000;

  // Downloads only, in order.
  std::vector<SdoCall> downloads() const {
    std::vector<SdoCall> result;
    for (const SdoCall& call : calls) {
      if (!call.upload) result.push_back(call);
    }
    return result;
  }

 private:
  void install() {
    SdoTransport transport;
    transport.read = [this](MasterContext& context, uint16_t slave, uint16_t index,
                            uint8_t subIndex, bool completeAccess, int& size, void* buffer,
                            uint32_t timeout) {
      const std::vector<uint8_t>& answer = objects[{index, subIndex}];
      const int delivered = std::min<int>(size, static_cast<int>(answer.size()));
      if (delivered > 0) std::memcpy(buffer, answer.data(), delivered);
      size = delivered;
      calls.push_back({true, slave, index, subIndex, completeAccess,
                       std::vector<uint8_t>(answer.begin(), answer.begin() + delivered), timeout});
      return finish(context, slave, index, subIndex);
    };
    transport.write = [this](MasterContext& context, uint16_t slave, uint16_t index,
                             uint8_t subIndex, bool completeAccess, int size, const void* data,
                             uint32_t timeout) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      calls.push_back({false, slave, index, subIndex, completeAccess,
                       std::vector<uint8_t>(bytes, bytes + size), timeout});
      return finish(context, slave, index, subIndex);
    };
    library_.sdo = std::move(transport);
  }

  int finish(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex) {
    if (abortEach) context.errors.pushSdoError(slave, index, subIndex, abortCode);
    return workingCounter;
  }

  Library& library_;
};

}  // namespace orvx::testing
