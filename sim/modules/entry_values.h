// Numbers in a dictionary's entries as a module's firmware reads and writes them many times per
// exchange: in place, without copying values, by the entry's own width (little-endian).
#pragma once

#include <cstdint>

#include "sim/object_dictionary.h"

namespace orvx::sim {

// The entry's value, zero- or sign-extended from its width; 0 when the entry is absent.
uint64_t unsignedAt(const ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex);
int64_t signedAt(const ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex);
// Stores the low bytes of `value` that the entry holds; false when the entry is absent.
bool storeAt(ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex, int64_t value);
// Stores `value` when it differs from `previous`, what the same writer stored last (always
// with `force`): a model writes an input when its own value changes, so that an input set over
// the control channel holds until the model changes it.
void storeChanged(ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex, int64_t value,
                  int64_t previous, bool force);

}  // namespace orvx::sim
