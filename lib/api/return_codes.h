// The status codes every ORVX_* function returns, as the library's code names them; made from
// the one list in Orvxlib.h.
#pragma once

#include <cstdint>

#include "Orvxlib.h"

namespace orvx {

#define ORVX_RETURN_CODE_ENUMERATOR(name, code, meaning) name = code,
enum class ReturnCode : int16_t { ORVX_STATUS_CODES(ORVX_RETURN_CODE_ENUMERATOR) };
#undef ORVX_RETURN_CODE_ENUMERATOR

// The status as the C API returns it.
constexpr int16_t status(ReturnCode code) {
  return static_cast<int16_t>(code);
}

}  // namespace orvx
