/*
 * Maps library status codes to names and meanings through a table expanded from the library's
 * ORVX_STATUS_CODES list and searched in order on each call. The int32 lookups share entryOf;
 * codeMeaning takes an int16 and searches the table itself.
 */
#include "return_code_names.h"

#include "Orvxlib.h"

namespace orvx::cli {
namespace {

struct CodeName {
  int16_t code;
  const char* name;
  const char* meaning;
};

#define ORVX_CODE_NAME(name, code, meaning) {code, #name, meaning},
constexpr CodeName kCodeNames[] = {ORVX_STATUS_CODES(ORVX_CODE_NAME)};
#undef ORVX_CODE_NAME

const CodeName* entryOf(int32_t code) {
  // Keeps only the low 16 bits: -255 becomes 0xFF01 as unsigned and -255 again as int16, so both
  // forms find the same entry.
  auto status = static_cast<int16_t>(static_cast<uint16_t>(code));
  for (const CodeName& entry : kCodeNames) {
    if (entry.code == status) return &entry;
  }
  return nullptr;
}

}  // namespace

const char* returnCodeName(int32_t code) {
  const CodeName* entry = entryOf(code);
  return entry ? entry->name : "Unknown";
}

const char* returnCodeMeaning(int32_t code) {
  const CodeName* entry = entryOf(code);
  return entry ? entry->meaning : "";
}

std::string describeCode(int16_t code) {
  return std::to_string(code) + " (" + returnCodeName(code) + ")";
}

const char* codeMeaning(int16_t code) {
  for (const CodeName& entry : kCodeNames) {
    if (entry.code == code) return entry.meaning;
  }
  return "";
}

}  // namespace orvx::cli
