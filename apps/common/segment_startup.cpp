#include "segment_startup.h"

#include <algorithm>
#include <cstring>

namespace orvx::app {

AdapterList listAdapters(const LibraryTable& lib, const std::function<void()>& afterCall) {
  AdapterList list;
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
  list.status = lib.getAdapterInfo(&count, 0, description);
  if (list.status != 0) return list;
  for (int16_t i = 0; i < count; ++i) {
    std::memset(description, 0, sizeof description);
    lib.getAdapterInfo(&count, static_cast<uint16_t>(i), description);
    afterCall();
    list.descriptions.emplace_back(description, strnlen(description, sizeof description));
  }
  return list;
}

int initFirstAdapter(const LibraryTable& lib, int count, int32_t& deviceCount,
                     const std::function<void(int)>& onFailure) {
  for (int adapter = 0; adapter < count; ++adapter) {
    deviceCount = 0;
    if (lib.init(static_cast<uint16_t>(adapter), &deviceCount) == 0) return adapter;
    onFailure(adapter);
  }
  deviceCount = 0;
  return -1;
}

int16_t readListedName(const LibraryTable& lib, uint32_t device, std::string& name) {
  char buffer[ORVX_DEVICE_NAME_SIZE];
  std::memset(buffer, ' ', sizeof buffer);
  const int16_t status = lib.getDeviceName(device, buffer);
  name.assign(buffer, kListedNameLength);
  const size_t nul = name.find('\0');
  name.resize(nul != std::string::npos ? nul : std::min(name.find(' '), name.size()));
  return status;
}

}  // namespace orvx::app
