/*
 * Fake library entry points that answer from one file-level Segment the test edits through
 * segment(); table() sets only these entries in a LibraryTable, and reset() puts the Segment's
 * defaults back.
 */
#include "tool_fakes.h"

#include <cstdio>
#include <cstring>

namespace orvx::testing::fake {
namespace {

Segment current;

int16_t adapterInfo(int16_t* count, uint16_t adapter, char* description) {
  *count = static_cast<int16_t>(current.adapters);
  std::snprintf(description, ORVX_ADAPTER_DESCRIPTION_SIZE, "fake%u", adapter);
  return 0;
}

int16_t init(uint16_t adapter, int32_t* count) {
  *count = 0;
  // Only the configured adapter initialises; any other adapter returns 4 with a zero count, and
  // the cast value is never negative, so -1 matches no adapter.
  if (static_cast<int>(adapter) != current.workingAdapter) return 4;
  *count = current.modules;
  return 0;
}

int16_t deviceName(uint32_t device, char* name) {
  std::snprintf(name, ORVX_DEVICE_NAME_SIZE, "M%u", device);
  return 0;
}

int16_t deviceInfo(uint32_t device, DeviceRecord* record) {
  *record = DeviceRecord{};
  // Each device reports its own number as its alias, along with one fixed vendor ID.
  record->stationAlias = static_cast<uint16_t>(device);
  record->vendorId = 0x00715A3C;
  return 0;
}

int16_t deviceVersion(uint32_t, char* hardware, char* software) {
  std::memcpy(hardware, "V0.0", 5);
  // Copies the terminator too, so `software` must hold firmware.size() + 1 bytes.
  std::memcpy(software, current.firmware.c_str(), current.firmware.size() + 1);
  return 0;
}

int16_t readEep(uint16_t, uint16_t count, uint8_t* buffer) {
  // The start address is ignored: byte i of the buffer is the low byte of i, so index 257 holds 1.
  for (uint16_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(i);
  return 0;
}

int16_t done() {
  return 0;
}

int16_t taskStarted(int32_t, uint16_t, uint32_t) {
  return 0;
}

int16_t taskStopped(int32_t) {
  return 0;
}

}  // namespace

Segment& segment() {
  return current;
}

void reset() {
  // Assigning a fresh Segment restores every default, including the firmware string.
  current = Segment{};
}

app::LibraryTable table() {
  app::LibraryTable t;
  t.getAdapterInfo = adapterInfo;
  t.init = init;
  t.close = done;
  t.getDeviceName = deviceName;
  t.getDeviceInfo = deviceInfo;
  t.getDeviceVersion = deviceVersion;
  t.readEep = readEep;
  t.startDeviceOpTask = taskStarted;
  t.stopDeviceOpTask = taskStopped;
  return t;
}

}  // namespace orvx::testing::fake
