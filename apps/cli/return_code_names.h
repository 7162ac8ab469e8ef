// Names of the library's status codes for orvx's messages, made from the list in Orvxlib.h.
#pragma once

#include <cstdint>
#include <string>

namespace orvx::cli {

// Name of a status ("Ok" for 0); only the low 16 bits count, so 0xFF01 and -255 are the same
// code. A value the library does not define gives "Unknown".
const char* returnCodeName(int32_t code);

// What a status means, as the library's list says ("no slave found, ..."); "" for a value the
// library does not define.
const char* returnCodeMeaning(int32_t code);

// "4 (NoDevice)": the code in decimal, as the library returns it (signed), and its name.
std::string describeCode(int16_t code);

// What the code means, as the library's list says ("0xFF9A: axis not ready"); empty for a code
// the library does not define.
const char* codeMeaning(int16_t code);

}  // namespace orvx::cli
