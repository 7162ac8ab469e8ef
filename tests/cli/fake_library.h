// A scripted stand-in for libOrvxlib.so: a LibraryTable whose functions record each call and
// answer from the fields below. One instance is active at a time (the table holds plain function
// pointers).
#pragma once

#include "library_table.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvx::cli::testing {

using app::LibraryTable;

struct FakeDevice {
  DeviceRecord record{};
  std::string name;  // as the library writes it: padded with blanks to 20 characters
  int32_t inputBytes = 0;
  int32_t outputBytes = 0;
  int16_t versionCode = 0;
  std::string hardware = "HW1";
  std::string software = "SW2";
  float power[3] = {NAN, NAN, NAN};  // written by ORVX_GetDevicePowerInfo unless NaN
  int32_t versionAbort = 0;          // the abort code that goes with versionCode 63
  uint16_t alStatus = 8;             // what ORVXS_GetDeviceState reads
  uint16_t alStatusCode = 0;
};

class FakeLibrary {
 public:
  FakeLibrary();
  ~FakeLibrary();
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;

  const LibraryTable* table() const { return &table_; }
  // Records of the calls made, e.g. "ORVX_Init(1)", in order.
  std::vector<std::string> calls;
  // The calls whose text starts with `prefix`.
  std::vector<std::string> callsOf(const std::string& prefix) const;

  std::vector<std::string> adapters{"eth0", "eth1 (Intel I210)"};
  int16_t adapterInfoCode = 0;
  std::map<uint16_t, int16_t> initCode;  // by adapter; absent = 0
  std::vector<FakeDevice> devices;
  int32_t segmentState = 4;
  int16_t startCode = 0;
  std::vector<uint8_t> outputImage, inputImage;
  int16_t sdoCode = 0;
  int32_t sdoValue = 0;
  int32_t abortCode = 0;
  int16_t ioCode = 0;
  uint8_t diValue = 0;
  std::vector<int32_t> aiCodes;  // by channel
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(2048);
  int16_t eepromCode = 0;  // answer of the EEPROM and device-ID functions
  int32_t failedWord = -1;
  int16_t firmwareCode = 0;
  // The acknowledges ORVX_FWUpdate reports, as (done, total), before it answers.
  std::vector<std::pair<uint32_t, uint32_t>> firmwareProgress;
  // Called before each of them is reported (a test's clock moves here).
  std::function<void(uint32_t done)> beforeFirmwareProgress;

  static FakeLibrary* current;

 private:
  LibraryTable table_;
};

// A device record with the fields the tool shows.
DeviceRecord record(uint16_t alias, uint32_t product, uint16_t outputBits, uint16_t inputBits);

}  // namespace orvx::cli::testing
