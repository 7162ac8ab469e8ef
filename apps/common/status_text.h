// How the programs put a library status into a message.
#pragma once

#include <cstdint>
#include <string>

#include "library_loader.h"

namespace orvx::app {

// A number as the utility's messages append it: a blank in place of the sign of a positive
// number (" 5"), the minus sign of a negative one ("-1").
std::string signedNumberText(long value);

// `text` as it stands, and when `status` says the library could not be reached, the reason on a
// line of its own after it.
std::string withLibraryFailure(std::string text, int16_t status, LibraryLoader& library);

// `message` followed by the status as signedNumberText writes it (and the reason, as above).
std::string statusMessage(const std::string& message, int16_t status, LibraryLoader& library);

}  // namespace orvx::app
