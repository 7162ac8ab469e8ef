// Texts of the main window and the device-information window.
#pragma once

#include <cstdint>
#include <string>

namespace orvx::utility {

// The last two decimal digits of a number, zero-padded: 5 gives "05", 123 gives "23".
std::string lastTwoDigits(unsigned value);

// A line of the device list: the device index, two blanks and the name padded to 32 characters,
// with "[" alias "]" (both numbers as lastTwoDigits) put in after the line's 21st character.
std::string deviceListItem(unsigned index, const std::string& name, uint16_t alias);

// A power value with at least two integer digits and at most two decimals, the point always
// written: 5 gives "05.", 24.5 gives "24.5", 3.3 gives "03.3".
std::string powerText(double value);

}  // namespace orvx::utility
