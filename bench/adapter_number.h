// The library's number of a named network adapter, for the benchmarks that go through the
// exported functions.
#pragma once

#include <string>

#include "Orvxlib.h"

namespace orvx::bench {

// The number ORVX_Init takes for `name`, -1 when the library does not list it.
inline int adapterNumber(const std::string& name) {
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE];
  if (ORVX_GetAdapterInfo(&count, 0, description) != 0) return -1;
  for (int i = 0; i < count; ++i) {
    ORVX_GetAdapterInfo(&count, static_cast<uint16_t>(i), description);
    if (std::string(description).rfind(name, 0) == 0 &&
        (description[name.size()] == '\0' || description[name.size()] == ' ')) {
      return i;
    }
  }
  return -1;
}

}  // namespace orvx::bench
