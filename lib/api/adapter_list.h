// The adapters as the library numbers them (ORVX_GetAdapterInfo), for functions that open one by
// its number themselves.
#pragma once

#include <cstdint>

#include "api/library_parts.h"

namespace orvx {

// Lists the adapters afresh and writes the name of number `adapterNo` (WAN miniports are not
// numbered). False when there is no such adapter now.
bool usableAdapterName(uint16_t adapterNo, AdapterName& name);

}  // namespace orvx
