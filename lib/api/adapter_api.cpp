#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "Orvxlib.h"
#include "api/library_state.h"
#include "api/return_codes.h"
#include "master/adapters.h"

using namespace orvx;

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

// Numbers the usable adapters, stores their names and hands out the description of number
// `wanted`. Returns how many were kept.
uint16_t numberAdapters(const std::vector<AdapterEntry>& entries, uint16_t wanted,
                        char* description, LibraryState& state) {
  uint16_t kept = 0;
  for (const AdapterEntry& entry : entries) {
    if (kept == kMaxAdapters) break;
    if (isWanMiniport(entry)) continue;
    if (kept == wanted) {
      copyText(description, ORVX_ADAPTER_DESCRIPTION_SIZE, entry.description,
               sizeof(entry.description));
    }
    AdapterName& name = state.adapterNames[kept];
    copyText(name.data(), name.size(), entry.name, sizeof(entry.name));
    ++kept;
    std::this_thread::yield();
  }
  return kept;
}

}  // namespace

extern "C" ORVX_API int16_t ORVX_GetAdapterInfo(int16_t* count, uint16_t adapterNo,
                                                char* description) {
  if (count == nullptr || description == nullptr) return status(ReturnCode::InvalidArgument);
  LibraryState& state = libraryState();
  for (AdapterName& name : state.adapterNames) name.fill('\0');
  std::vector<AdapterEntry> entries;
  uint16_t kept =
      findAdapters(entries) ? numberAdapters(entries, adapterNo, description, state) : 0;
  // The name table is empty now, so a count left from an earlier call would point ORVX_Init at
  // adapters that no longer have a name.
  state.adapterCount = kept;
  if (kept == 0) return status(ReturnCode::NoAdapter);
  *count = static_cast<int16_t>(kept);
  if (state.driveList.count == 0) readDriveListFile(kDriveListFile, state.driveList);
  return status(ReturnCode::Ok);
}

extern "C" ORVX_API int16_t ORVX_SetRedundantAdapter(uint16_t adapterNo) {
  LibraryState& state = libraryState();
  if (adapterNo >= state.adapterCount) return status(ReturnCode::AdapterOutOfRange);
  state.redundantAdapter = static_cast<int8_t>(adapterNo);
  return status(ReturnCode::Ok);
}
