// A library of fakes for the tools' tests that need no segment: how many adapters and modules
// there are, which adapter initialises and what the modules answer are set by the test. The
// EEPROM writing, backup and firmware functions are left out, as of a library that lacks them.
#pragma once

#include <cstdint>
#include <string>

#include "library_table.h"

namespace orvx::testing::fake {

struct Segment {
  int adapters = 1;
  int workingAdapter = 0;  // -1: none initialises
  int32_t modules = 1;
  std::string firmware = "V1.0";  // what every module's version query reports
};

// The segment the fakes answer from; reset() puts the defaults back.
Segment& segment();
void reset();

// ORVX_GetAdapterInfo, ORVX_Init, ORVX_Close, ORVX_GetDeviceName ("M" and the number),
// ORVX_GetDeviceInfo (the maker's vendor ID), ORVX_GetDeviceVersion, ORVX_ReadEEP (each byte its
// offset's low byte) and the cyclic task's start and stop.
app::LibraryTable table();

}  // namespace orvx::testing::fake
