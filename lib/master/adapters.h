// The list of network adapters the master can open.
#pragma once

#include <cstddef>
#include <vector>

namespace orvx {

inline constexpr size_t kAdapterTextSize = 128;  // 127 characters and the terminator

struct AdapterEntry {
  char name[kAdapterTextSize];         // what openPort takes
  char description[kAdapterTextSize];  // "eth0" or "eth0 (pcap's description)"
};

// Lists the adapters of the current link provider (libpcap unless a test replaced it). Returns
// false when the provider failed or found no adapter; the provider prints why on failure.
bool findAdapters(std::vector<AdapterEntry>& adapters);

}  // namespace orvx
