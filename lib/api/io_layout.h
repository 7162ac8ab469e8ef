// Where the maker's I/O modules keep their digital ports and analog channels in the process
// image, chosen by product code (and for the 32-channel variants by revision). Pure functions on
// one device's image bytes: nothing outside the span is ever read or written.
#pragma once

#include <cstdint>

#include "Orvxlib.h"
#include "api/process_image.h"

namespace orvx {

// Digital port `port` holds channels 8 * port .. 8 * port + 7, channel 8 * port + i in bit i.
// True when the port lies inside the device's inputs (outputs).
bool inputPortExists(const DeviceRecord& device, ImageSpan inputs, uint16_t port);
bool outputPortExists(const DeviceRecord& device, ImageSpan outputs, uint16_t port);

// Reads / writes a port the caller has found to exist. Bytes that a module's layout spreads
// beyond the device's data read as 0 and are not written.
uint8_t readDigitalPort(const DeviceRecord& device, ImageSpan inputs, uint16_t port);
void writeDigitalPort(const DeviceRecord& device, ImageSpan outputs, uint16_t port, uint8_t value);

// Modules whose inputs hold analog channels: channel c is 4 bytes at 4c, its raw code the 16-bit
// word at 4c + 2.
bool isAnalogInputModule(uint32_t productCode);
inline constexpr size_t analogInputCodeOffset(uint32_t channel) {
  return 4 * size_t{channel} + 2;
}

struct AnalogOutputLayout {
  uint16_t rangeObject;  // range object of channel 0 (subindex 9; + 0x10 per channel), 0 = none
  uint8_t stride;        // bytes per channel of the 16-bit code; 0 = low byte of the code at byte c

  size_t codeOffset(uint16_t channel) const {
    return stride != 0 ? stride * size_t{channel} : channel;
  }
  size_t codeWidth() const { return stride != 0 ? 2 : 1; }
  uint16_t rangeObjectOf(uint16_t channel) const {
    return static_cast<uint16_t>(rangeObject + 0x10 * channel);
  }
};

// The layout of a module's voltage (current = false) or current outputs.
AnalogOutputLayout analogOutputLayout(uint32_t productCode, bool current);

// Stores a raw analog output code at the channel's place. The caller has checked the place.
void storeAnalogOutput(const AnalogOutputLayout& layout, ImageSpan outputs, uint16_t channel,
                       uint16_t code);

}  // namespace orvx
