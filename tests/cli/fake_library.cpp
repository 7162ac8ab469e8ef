/*
 * Answers the LibraryTable functions from the fields of the one FakeLibrary that
 * FakeLibrary::current points at; the constructor sets that pointer and the destructor clears it,
 * so a FakeLibrary must be alive before any table entry is called. Most functions first append a
 * formatted text of their call to `calls`, which callsOf and the tests read back in call order,
 * while several queries such as getDeviceName, getPdoSize and getDeviceState log nothing.
 * Device-indexed calls find their device by position in `devices`, and scripted result codes let a
 * test make each step fail. fwUpdate replays `firmwareProgress` through the callback that
 * setFwProgressCallback keeps at file scope.
 */
#include "fake_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvx::cli::testing {
namespace {

// Dereferences current without a check, so it may only run while a FakeLibrary exists.
FakeLibrary& fake() {
  return *FakeLibrary::current;
}

// The record is formatted into 128 bytes, so snprintf cuts a longer text; appending keeps the
// records in the order the calls were made.
void logCall(const char* format, auto... args) {
  char text[128];
  std::snprintf(text, sizeof(text), format, args...);
  fake().calls.emplace_back(text);
}

// Any index at or past the end of devices gives null, e.g. 4 with four scripted devices, which the
// callers turn into code 2 or into untouched outputs.
FakeDevice* device(uint32_t n) {
  return n < fake().devices.size() ? &fake().devices[n] : nullptr;
}

int16_t getAdapterInfo(int16_t* count, uint16_t n, char* description) {
  logCall("ORVX_GetAdapterInfo(%u)", n);
  // A nonzero adapterInfoCode fails the call before count is written.
  if (fake().adapterInfoCode) return fake().adapterInfoCode;
  *count = static_cast<int16_t>(fake().adapters.size());
  // count is written for every index, description only for an existing one: n 2 with the default
  // two adapters sets count 2 and copies nothing.
  if (n < fake().adapters.size()) std::strcpy(description, fake().adapters[n].c_str());
  return 0;
}

int16_t init(uint16_t adapter, int32_t* count) {
  logCall("ORVX_Init(%u)", adapter);
  *count = 0;
  // count was zeroed first, so a failing call never reports devices; 3 is the code the tool names
  // AdapterOutOfRange.
  if (adapter >= fake().adapters.size()) return 3;
  auto scripted = fake().initCode.find(adapter);
  // A scripted 0 acts like no entry, so initCode needs entries only for adapters that should fail.
  if (scripted != fake().initCode.end() && scripted->second != 0) return scripted->second;
  *count = static_cast<int32_t>(fake().devices.size());
  return 0;
}

// Logging alone lets the tests check that each run ends with ORVX_Close().
int16_t close() {
  logCall("ORVX_Close()");
  return 0;
}

int16_t getDeviceInfo(uint32_t n, DeviceRecord* out) {
  logCall("ORVX_GetDeviceInfo(%u)", n);
  if (!device(n)) return 2;
  *out = device(n)->record;
  return 0;
}

int16_t getDeviceName(uint32_t n, char* name) {
  std::strcpy(name, "None Device");
  // The placeholder is written before the lookup, so an unknown device leaves "None Device" in
  // name along with code 2.
  if (!device(n)) return 2;
  // The copy is bounded by ORVX_DEVICE_NAME_SIZE including the terminator; blanks in the scripted
  // name are kept as they are.
  std::snprintf(name, ORVX_DEVICE_NAME_SIZE, "%s", device(n)->name.c_str());
  return 0;
}

// responding is 1 whenever any device is scripted and 0 otherwise, and wkc is 3 whatever the
// device count.
int16_t getMasterState(int32_t* responding, int32_t* count, int32_t* state, int32_t* wkc) {
  *count = static_cast<int32_t>(fake().devices.size());
  *responding = *count > 0;
  *state = fake().segmentState;
  *wkc = 3;
  return 0;
}

int16_t getDevicePowerInfo(uint32_t n, float* v0, float* v1, float* current) {
  logCall("ORVX_GetDevicePowerInfo(%u)", n);
  float* outputs[3] = {v0, v1, current};
  for (int i = 0; i < 3; ++i) {
    // A NaN entry leaves that output as the caller set it, and an unknown device leaves all three
    // untouched yet still answers 0; power {24, NaN, 1.25} writes v0 and current only.
    if (device(n) && !std::isnan(device(n)->power[i])) *outputs[i] = device(n)->power[i];
  }
  return 0;
}

int16_t getDeviceVersion(uint32_t n, char* hardware, char* software) {
  // Both texts are padded with 20 blanks first, so a failing call still leaves padded strings
  // behind.
  std::snprintf(hardware, ORVX_VERSION_TEXT_SIZE, "%-20s", "");
  std::snprintf(software, ORVX_VERSION_TEXT_SIZE, "%-20s", "");
  if (!device(n)) return 2;
  // A nonzero versionCode fails the call after the padding and before any text is copied.
  if (device(n)->versionCode) return device(n)->versionCode;
  // memcpy copies the string's bytes without a terminator over the start of the padding: "HW1"
  // leaves "HW1" followed by 17 blanks.
  std::memcpy(hardware, device(n)->hardware.data(), device(n)->hardware.size());
  std::memcpy(software, device(n)->software.data(), device(n)->software.size());
  return 0;
}

// abort gets versionAbort only when the device's versionCode is 63, else 0, also for an unknown
// device; the texts and the code then come from getDeviceVersion.
int16_t getDeviceVersionDetail(uint32_t n, char* hardware, char* software, int32_t* abort) {
  *abort = device(n) && device(n)->versionCode == 63 ? device(n)->versionAbort : 0;
  return getDeviceVersion(n, hardware, software);
}

// Texts that show which code and kind the tool asked for.
int16_t getCodeText(int32_t kind, uint32_t code, char* text) {
  // Kind 0 with code 0x12 gives "AL text of 0x12"; any other kind gives "abort text of 0x12".
  std::snprintf(text, ORVXS_TEXT_SIZE, "%s text of 0x%X", kind == 0 ? "AL" : "abort", code);
  return 0;
}

int16_t getDeviceState(uint32_t n, uint16_t* status, uint16_t* code) {
  if (!device(n)) return 2;
  *status = device(n)->alStatus;
  *code = device(n)->alStatusCode;
  return 0;
}

// Only logs the requested state and answers 0.
int16_t requestState(uint16_t state) {
  logCall("ORVXS_RequestState(%u)", state);
  return 0;
}

int16_t startDeviceOpTask(int32_t reserved, uint16_t period, uint32_t tolerance) {
  logCall("ORVX_StartDeviceOpTask(%d,%u,%u)", reserved, period, tolerance);
  // startCode lets a test make the task start fail while the call is still logged.
  return fake().startCode;
}

int16_t stopDeviceOpTask(int32_t reserved) {
  logCall("ORVX_StopDeviceOpTask(%d)", reserved);
  return 0;
}

int16_t getPdoSize(uint32_t n, int32_t* in, int32_t* out) {
  if (!device(n)) return 2;
  *in = device(n)->inputBytes;
  *out = device(n)->outputBytes;
  return 0;
}

int16_t copyImage(const std::vector<uint8_t>& image, uint8_t* buffer, uint32_t length) {
  // A null buffer answers 56 before any copy.
  if (!buffer) return 56;
  // The copy stops at the shorter of length and image, so length 4 from a 3-byte image writes 3
  // bytes and leaves the fourth as it was.
  std::copy_n(image.begin(), std::min<size_t>(length, image.size()), buffer);
  return 0;
}

int16_t getRxPdoData(uint8_t* buffer, uint32_t length) {
  logCall("ORVX_GetRxPDOData(%u)", length);
  // The Rx call is served from outputImage and the Tx call below from inputImage.
  return copyImage(fake().outputImage, buffer, length);
}

int16_t getTxPdoData(uint8_t* buffer, uint32_t length) {
  logCall("ORVX_GetTxPDOData(%u)", length);
  return copyImage(fake().inputImage, buffer, length);
}

int16_t getSdoObject(uint16_t n, uint16_t index, uint8_t sub, int16_t size, int32_t* value,
                     int32_t* abort) {
  logCall("ORVX_GetSdoObject(%u,0x%04X,%u,%d)", n, index, sub, size);
  *value = fake().sdoValue;
  // abort is touched only for code 63, so with any other code the caller's abort stays as it was.
  if (fake().sdoCode == 63) *abort = fake().abortCode;
  return fake().sdoCode;
}

int16_t setSdoObject(uint16_t n, uint16_t index, uint8_t sub, int16_t size, int32_t value,
                     int32_t* abort) {
  logCall("ORVX_SetSdoObject(%u,0x%04X,%u,%d,0x%X)", n, index, sub, size, value);
  // Nothing but abort is written, under the same rule as getSdoObject.
  if (fake().sdoCode == 63) *abort = fake().abortCode;
  return fake().sdoCode;
}

int16_t readDi(uint32_t n, uint16_t port, uint8_t* value) {
  logCall("ORVX_ReadDI(%u,%u)", n, port);
  *value = fake().diValue;
  return fake().ioCode;
}

int16_t writeDo(uint32_t n, uint16_t port, uint8_t value) {
  logCall("ORVX_WriteDO(%u,%u,0x%02X)", n, port, value);
  return fake().ioCode;
}

int16_t readAih(uint32_t n, uint16_t channel, int32_t* code) {
  logCall("ORVX_ReadAIH(%u,%u)", n, channel);
  *code = channel < fake().aiCodes.size() ? fake().aiCodes[channel] : 0;
  return fake().ioCode;
}

int16_t writeAoVoltageH(uint32_t n, uint16_t channel, uint16_t range, uint16_t code) {
  logCall("ORVX_WriteAOVoltageH(%u,%u,%u,0x%04X)", n, channel, range, code);
  return fake().ioCode;
}

int16_t writeAoCurrentH(uint32_t n, uint16_t channel, uint16_t range, uint16_t code) {
  logCall("ORVX_WriteAOCurrentH(%u,%u,%u,0x%04X)", n, channel, range, code);
  return fake().ioCode;
}

int16_t readEep(uint16_t n, uint16_t count, uint8_t* buffer) {
  logCall("ORVX_ReadEEP(%u,%u)", n, count);
  // The copy happens before the code is returned, so even a failing read fills the buffer; the
  // default image is 2048 zero bytes.
  std::copy_n(fake().eeprom.begin(), std::min<size_t>(count, fake().eeprom.size()), buffer);
  return fake().eepromCode;
}

int16_t backupBin(uint16_t n, const char* path) {
  // Backup and recovery only log the path and answer eepromCode; no file is read or written.
  logCall("ORVX_BackupBin(%u,%s)", n, path);
  return fake().eepromCode;
}

int16_t recoverBin(uint16_t n, const char* path) {
  logCall("ORVX_RecoverBin(%u,%s)", n, path);
  return fake().eepromCode;
}

// The device number is ignored; failedWord is -1 unless a test sets it.
int16_t getEepFailedWord(uint16_t, int32_t* word) {
  *word = fake().failedWord;
  return 0;
}

int16_t setDeviceId(uint16_t n, uint32_t id) {
  logCall("ORVX_SetDeviceID(%u,0x%X)", n, id);
  // Only a successful call stores the ID, low byte first into eeprom bytes 8 and 9 (word 4):
  // 0x0908 gives byte 8 0x08 and byte 9 0x09.
  if (fake().eepromCode == 0) {
    fake().eeprom[8] = static_cast<uint8_t>(id);
    fake().eeprom[9] = static_cast<uint8_t>(id >> 8);
  }
  return fake().eepromCode;
}

// One callback and user pointer at file scope, shared by all instances and left as they are by the
// constructor and destructor.
ORVX_FWProgressCallback progressCallback = nullptr;
void* progressUser = nullptr;

int16_t setFwProgressCallback(ORVX_FWProgressCallback callback, void* user) {
  // The log shows only whether a callback was set or cleared, so a test can check it is installed
  // and later removed.
  logCall("ORVX_SetFWProgressCallback(%s)", callback ? "set" : "none");
  progressCallback = callback;
  progressUser = user;
  return 0;
}

int16_t fwUpdate(uint16_t adapter, uint16_t n, const char* path) {
  logCall("ORVX_FWUpdate(%u,%u,%s)", adapter, n, path);
  // Pairs are replayed in order: beforeFirmwareProgress runs first so a test's clock moves before
  // the tool sees the acknowledge, then the stored callback with the stored user pointer.
  for (const auto& [done, total] : fake().firmwareProgress) {
    if (fake().beforeFirmwareProgress) fake().beforeFirmwareProgress(done);
    if (progressCallback) progressCallback(done, total, progressUser);
  }
  // The code comes after every pair is reported, so a failing update still shows its full
  // progress.
  return fake().firmwareCode;
}

}  // namespace

FakeLibrary* FakeLibrary::current = nullptr;

FakeLibrary::FakeLibrary() {
  // The newest instance becomes the one every table function answers from, since the table's plain
  // function pointers carry no instance.
  current = this;
  table_ = {.getAdapterInfo = getAdapterInfo,
            .init = init,
            .close = close,
            .getDeviceInfo = getDeviceInfo,
            .getDeviceName = getDeviceName,
            .getMasterState = getMasterState,
            .getDevicePowerInfo = getDevicePowerInfo,
            .getDeviceVersion = getDeviceVersion,
            .startDeviceOpTask = startDeviceOpTask,
            .stopDeviceOpTask = stopDeviceOpTask,
            .getPdoSize = getPdoSize,
            .getRxPdoData = getRxPdoData,
            .getTxPdoData = getTxPdoData,
            .getSdoObject = getSdoObject,
            .setSdoObject = setSdoObject,
            .readDi = readDi,
            .writeDo = writeDo,
            .readAih = readAih,
            .writeAoVoltageH = writeAoVoltageH,
            .writeAoCurrentH = writeAoCurrentH,
            .readEep = readEep,
            .setDeviceId = setDeviceId,
            .getEepFailedWord = getEepFailedWord,
            .backupBin = backupBin,
            .recoverBin = recoverBin,
            .setFwProgressCallback = setFwProgressCallback,
            .fwUpdate = fwUpdate};
  // These four are assigned after the initializer, which left them value-initialised.
  table_.getDeviceVersionDetail = getDeviceVersionDetail;
  table_.getCodeText = getCodeText;
  table_.getDeviceState = getDeviceState;
  table_.requestState = requestState;
}

FakeLibrary::~FakeLibrary() {
  // Clears the pointer that fake() reads.
  current = nullptr;
}

std::vector<std::string> FakeLibrary::callsOf(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls) {
    // A prefix match, so "ORVX_Init" matches "ORVX_Init(1)"; the order of calls is kept.
    if (call.starts_with(prefix)) matching.push_back(call);
  }
  return matching;
}

DeviceRecord record(uint16_t alias, uint32_t product, uint16_t outputBits, uint16_t inputBits) {
  // Value-initialising zeroes every field not set below, and vendor and revision are fixed, so
  // records differ only in alias, product and bit counts.
  DeviceRecord r{};
  r.stationAlias = alias;
  r.vendorId = 0x00715A3C;
  r.productCode = product;
  r.revision = 0x00100000;
  r.outputBits = outputBits;
  r.inputBits = inputBits;
  return r;
}

}  // namespace orvx::cli::testing
