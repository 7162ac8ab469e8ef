// Texts for the codes slaves report: SDO abort codes (CoE), SoE error codes, mailbox error codes
// and AL status codes. Each lookup returns the text of the first table row with the code, or
// "Unknown". The texts are static and never change.
#pragma once

#include <cstdint>

namespace orvx {

const char* sdoAbortText(uint32_t abortCode);
const char* soeErrorText(uint16_t code);
const char* mailboxErrorText(uint16_t code);
const char* alStatusText(uint16_t code);

}  // namespace orvx
