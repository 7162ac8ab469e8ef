/*
 * Locates libOrvxlib.so, opens it with dlopen, and fills a LibraryTable by resolving each function
 * with dlsym. loadLibrary caches the outcome in function statics under a mutex, so only the first
 * call tries. Every later call returns the same table or repeats the same failure text.
 */
#include "library_table.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace orvx::cli {
namespace {

constexpr const char* kLibraryName = "libOrvxlib.so";

// readlink does not terminate the string, so its returned length bounds the copy. A failure gives
// an empty directory, and candidates then tries only the bare name.
std::string executableDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  std::string exe(path, static_cast<size_t>(length));
  return exe.substr(0, exe.find_last_of('/'));
}

// Order matters, because openFirst takes the first file that opens. A non-empty ORVX_LIBRARY
// replaces the whole list.
std::vector<std::string> candidates() {
  if (const char* forced = std::getenv("ORVX_LIBRARY"); forced && *forced) return {forced};
  std::vector<std::string> list{kLibraryName};
  std::string dir = executableDirectory();
  if (!dir.empty()) {
    list.push_back(dir + "/" + kLibraryName);
    list.push_back(dir + "/../../lib/api/" + kLibraryName);
  }
  return list;
}

// The error text gathers one dlerror line per failed candidate. RTLD_NOW makes unresolved symbols
// fail here rather than at a later call.
void* openFirst(std::string& error) {
  error = "cannot load " + std::string(kLibraryName) + ":";
  for (const std::string& name : candidates()) {
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = dlerror();
    error += "\n  " + (why ? std::string(why) : name);
  }
  return nullptr;
}

// Leaves the slot null and names the missing function when dlsym finds nothing.
template <typename Function>
bool resolve(void* handle, const char* name, Function& slot, std::string& error) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  if (slot) return true;
  error = std::string(kLibraryName) + " has no function " + name;
  return false;
}

// && stops at the first missing function, so `error` names that one. Slots resolved before it stay
// filled.
bool resolveAll(void* handle, LibraryTable& t, std::string& error) {
  return resolve(handle, "ORVX_GetAdapterInfo", t.getAdapterInfo, error) &&
         resolve(handle, "ORVX_Init", t.init, error) &&
         resolve(handle, "ORVX_Close", t.close, error) &&
         resolve(handle, "ORVX_GetDeviceInfo", t.getDeviceInfo, error) &&
         resolve(handle, "ORVX_GetDeviceName", t.getDeviceName, error) &&
         resolve(handle, "ORVX_GetMasterState", t.getMasterState, error) &&
         resolve(handle, "ORVX_GetDevicePowerInfo", t.getDevicePowerInfo, error) &&
         resolve(handle, "ORVX_GetDeviceVersion", t.getDeviceVersion, error) &&
         resolve(handle, "ORVX_StartDeviceOpTask", t.startDeviceOpTask, error) &&
         resolve(handle, "ORVX_StopDeviceOpTask", t.stopDeviceOpTask, error) &&
         resolve(handle, "ORVX_GetPDOSize", t.getPdoSize, error) &&
         resolve(handle, "ORVX_GetRxPDOData", t.getRxPdoData, error) &&
         resolve(handle, "ORVX_GetTxPDOData", t.getTxPdoData, error) &&
         resolve(handle, "ORVX_GetSdoObject", t.getSdoObject, error) &&
         resolve(handle, "ORVX_SetSdoObject", t.setSdoObject, error) &&
         resolve(handle, "ORVX_ReadDI", t.readDi, error) &&
         resolve(handle, "ORVX_WriteDO", t.writeDo, error) &&
         resolve(handle, "ORVX_ReadAIH", t.readAih, error) &&
         resolve(handle, "ORVX_WriteAOVoltageH", t.writeAoVoltageH, error) &&
         resolve(handle, "ORVX_WriteAOCurrentH", t.writeAoCurrentH, error);
}

}  // namespace

// `tried` is set before the attempt, so a failure is not retried. The static table keeps the
// returned pointer valid for the life of the process.
const LibraryTable* loadLibrary(std::string& error) {
  static std::mutex mutex;
  static LibraryTable table;
  static const LibraryTable* loaded = nullptr;
  static std::string failure;
  static bool tried = false;
  std::lock_guard lock(mutex);
  if (!tried) {
    tried = true;
    if (void* handle = openFirst(failure); handle && resolveAll(handle, table, failure)) {
      loaded = &table;
    }
  }
  if (!loaded) error = failure;
  return loaded;
}

}  // namespace orvx::cli
