#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "api/adapter_list.h"
#include "api/library_api.h"
#include "api/return_codes.h"
#include "master/adapters.h"

namespace orvx {
namespace {

constexpr char kWanMiniport[] = "WAN Miniport";

bool isWanMiniport(const AdapterEntry& entry) {
  return std::strncmp(entry.description, kWanMiniport, sizeof(kWanMiniport) - 1) == 0;
}

// Copies at most size - 1 characters of a possibly unterminated source and terminates.
void copyText(char* target, size_t size, const char* source, size_t sourceSize) {
  size_t length = strnlen(source, std::min(sourceSize, size - 1));
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// The adapters programs may use, as they are numbered: WAN miniports left out, at most
// kMaxAdapters.
std::vector<AdapterEntry> usableAdapters() {
  std::vector<AdapterEntry> entries;
  std::vector<AdapterEntry> usable;
  if (!findAdapters(entries)) return usable;
  for (const AdapterEntry& entry : entries) {
    if (usable.size() == kMaxAdapters) break;
    if (!isWanMiniport(entry)) usable.push_back(entry);
  }
  return usable;
}

// Numbers the usable adapters, stores their names and hands out the description of number
// `wanted`. Returns how many were kept.
uint16_t numberAdapters(uint16_t wanted, char* description, AdapterTable& adapters) {
  const std::vector<AdapterEntry> usable = usableAdapters();
  for (uint16_t number = 0; number < usable.size(); ++number) {
    const AdapterEntry& entry = usable[number];
    if (number == wanted) {
      copyText(description, ORVX_ADAPTER_DESCRIPTION_SIZE, entry.description,
               sizeof(entry.description));
    }
    AdapterName& name = adapters.names[number];
    copyText(name.data(), name.size(), entry.name, sizeof(entry.name));
    std::this_thread::yield();
  }
  return static_cast<uint16_t>(usable.size());
}

}  // namespace

int16_t getAdapterInfo(Library& library, int16_t* count, uint16_t adapterNo, char* description) {
  if (count == nullptr || description == nullptr) return status(ReturnCode::InvalidArgument);
  AdapterTable& adapters = library.adapters;
  for (AdapterName& name : adapters.names) name.fill('\0');
  const uint16_t kept = numberAdapters(adapterNo, description, adapters);
  // The name table is empty now, so a count left from an earlier call would point ORVX_Init at
  // adapters that no longer have a name.
  adapters.count = kept;
  if (kept == 0) return status(ReturnCode::NoAdapter);
  *count = static_cast<int16_t>(kept);
  return status(ReturnCode::Ok);
}

int16_t setRedundantAdapter(Library& library, uint16_t adapterNo) {
  AdapterTable& adapters = library.adapters;
  if (adapterNo >= adapters.count) return status(ReturnCode::AdapterOutOfRange);
  adapters.redundant = static_cast<int8_t>(adapterNo);
  return status(ReturnCode::Ok);
}

bool usableAdapterName(uint16_t adapterNo, AdapterName& name) {
  const std::vector<AdapterEntry> usable = usableAdapters();
  if (adapterNo >= usable.size()) return false;
  const AdapterEntry& entry = usable[adapterNo];
  copyText(name.data(), name.size(), entry.name, sizeof(entry.name));
  return true;
}

}  // namespace orvx
