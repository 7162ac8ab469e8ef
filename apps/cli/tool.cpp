/*
 * Carries out one parsed orvx command against the library's function table. run handles usage
 * errors and help, and dispatch sends each command to its handler. The session is closed after the
 * command and again by the destructor. The table is loaded on first use and kept, and every
 * library result passes through check, which prints its own failure. Opening a segment lists the
 * adapters first, then picks one by number, by name, from the configured setting, or by trying
 * each in a computed order. Session records what was opened and started, so closeSession undoes
 * exactly that.
 */
#include "tool.h"

#include "adapter_choice.h"
#include "library_loader.h"
#include "return_code_names.h"
#include "text_format.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace orvx::cli {
namespace {

// Sleeps are cut into steps of this length so that Ctrl-C is noticed quickly.
constexpr uint32_t kSleepStepMs = 20;

// strnlen stops at the buffer size, so a text that fills the whole buffer with no terminator is
// still cut at the buffer's end.
std::string cString(const char* buffer, size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

// Adapter descriptions are the interface name, optionally followed by " (pcap description)".
bool namesAdapter(const std::string& description, const std::string& name) {
  // Requiring " (" after the name keeps "eth1" from matching "eth10".
  return description == name || description.starts_with(name + " (");
}

}  // namespace

Environment systemEnvironment(const std::atomic<bool>* stop) {
  Environment env;
  env.sleepMs = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  env.nowMs = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  env.stop = stop;
  // Only a terminal on the error stream gets in-place redraws; a pipe or a file gets progress
  // lines instead.
  env.redrawProgress = isatty(STDERR_FILENO) == 1;
  return env;
}

Tool::Tool(LibrarySource source, std::ostream& out, std::ostream& err, Environment environment)
    : source_(std::move(source)), out_(out), err_(err), env_(std::move(environment)) {}

Tool::~Tool() {
  // Closing again is harmless here: closeSession resets the session, so a second call does
  // nothing.
  closeSession();
}

int Tool::run(const ParseResult& parsed) {
  const Invocation& inv = parsed.invocation;
  // A parse error takes precedence over help and over the command, and is reported against
  // whichever command was parsed.
  if (!parsed.error.empty()) return usageError(inv.command, parsed.error);
  if (inv.help) {
    out_ << (inv.helpGroup.empty() ? helpText(inv.command) : groupHelpText(inv.helpGroup));
    return kExitOk;
  }
  int status = dispatch(inv);
  // Every command ends here, so the cyclic task is stopped and the library closed even when a
  // handler returned early on failure.
  closeSession();
  out_.flush();
  return status;
}

int Tool::dispatch(const Invocation& inv) {
  switch (inv.command) {
    case Command::None:
      return usageError(inv.command, "missing command");
    case Command::Adapters:
      return adapters(inv);
    case Command::Scan:
      return scan(inv);
    case Command::Info:
      return info(inv);
    case Command::SdoRead:
      return sdoRead(inv);
    case Command::SdoWrite:
      return sdoWrite(inv);
    case Command::Pdo:
      return pdo(inv);
    case Command::Di:
      return digitalIn(inv);
    case Command::Do:
      return digitalOut(inv);
    case Command::Ai:
      return analogIn(inv);
    case Command::Ao:
      return analogOut(inv);
    case Command::Watch:
      return watch(inv);
    case Command::SiiRead:
      return siiRead(inv);
    case Command::SiiWrite:
      return siiWrite(inv);
    case Command::Alias:
      return alias(inv);
    case Command::Fw:
      return firmware(inv);
    case Command::Enc:
      return encoder(inv);
    case Command::Axis:
    case Command::AxisWatch:
    case Command::AxisTrace:
      return axis(inv);
    case Command::States:
      return states(inv);
    case Command::Sdos:
      return objectDictionary(inv);
    case Command::RegRead:
      return registerRead(inv);
    case Command::RegWrite:
      return registerWrite(inv);
    case Command::Diag:
      return diagnose(inv);
    case Command::Graph:
      return graph(inv);
    case Command::Capture:
      return capture(inv);
  }
  // Reached only for a value outside the listed commands; it counts as a usage error.
  return kExitUsage;
}

int Tool::usageError(Command command, const std::string& message) {
  std::string name = commandName(command);
  err_ << "orvx: " << message << '\n' << usageLine(command) << '\n';
  // Without a command the hint reads 'orvx --help'; with one it reads, for example, 'orvx scan
  // --help'.
  err_ << "Try 'orvx " << (name.empty() ? "" : name + " ") << "--help'.\n";
  return kExitUsage;
}

bool Tool::loadLibrary() {
  // The table is fetched once per Tool. A failed fetch leaves lib_ null, so the next call tries
  // again.
  if (lib_) return true;
  std::string error;
  lib_ = source_(error);
  if (!lib_) err_ << "orvx: " << error << '\n';
  return lib_ != nullptr;
}

bool Tool::check(const char* function, int16_t code) {
  if (code == 0) return true;
  // When the library is unavailable, the loader's own failure text is printed instead of a code.
  if (code == app::kLibraryUnavailable) {
    err_ << "orvx: " << app::programLibrary().failure() << '\n';
  } else {
    err_ << "orvx: " << function << " failed: " << describeCode(code) << '\n';
  }
  return false;
}

int Tool::listAdapters(std::vector<std::string>& descriptions) {
  if (!loadLibrary()) return kExitFailure;
  int16_t count = 0;
  // The first call also returns the adapter count, so the loop runs once before count is known and
  // then up to count. With three adapters it asks for 0, 1 and 2.
  for (int16_t i = 0; i == 0 || i < count; ++i) {
    char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
    if (!check("ORVX_GetAdapterInfo",
               lib_->getAdapterInfo(&count, static_cast<uint16_t>(i), description))) {
      return kExitFailure;
    }
    descriptions.push_back(cString(description, sizeof(description)));
  }
  return kExitOk;
}

int Tool::openSegment(const Invocation& inv) {
  std::vector<std::string> descriptions;
  // A non-zero status from listing is passed on unchanged.
  if (int status = listAdapters(descriptions)) return status;
  if (!inv.adapter) return openDefaultAdapter(inv, descriptions);
  return openNamedAdapter(inv, *inv.adapter, "--adapter", descriptions);
}

int Tool::openNamedAdapter(const Invocation& inv, const std::string& adapter,
                           const std::string& source,
                           const std::vector<std::string>& descriptions) {
  // Text that reads as a number up to 0xFFFF is an adapter index and goes straight to the library.
  // Only other text is looked up by name, and the first matching description wins.
  std::optional<uint64_t> number = parseUnsigned(adapter, 0xFFFF);
  if (!number) {
    auto found = std::find_if(descriptions.begin(), descriptions.end(),
                              [&](const std::string& d) { return namesAdapter(d, adapter); });
    if (found == descriptions.end()) {
      return usageError(inv.command,
                        source + ": no adapter named '" + adapter + "' (see 'orvx adapters')");
    }
    // The match's position in the description list is the library's adapter number.
    number = static_cast<uint64_t>(found - descriptions.begin());
  }
  return initOn(static_cast<uint16_t>(*number), descriptions) ? kExitOk : kExitFailure;
}

bool Tool::initOn(uint16_t adapter, const std::vector<std::string>& descriptions) {
  int32_t count = 0;
  // The session is marked open only after a successful init, so closeSession never closes a
  // library this run did not initialise.
  if (!check("ORVX_Init", lib_->init(adapter, &count))) return false;
  session_.open = true;
  session_.adapter = adapter;
  // An index beyond the list, possible when it was given as a number, leaves the description
  // empty.
  session_.description = adapter < descriptions.size() ? descriptions[adapter] : std::string();
  session_.deviceCount = count;
  return true;
}

int Tool::openDefaultAdapter(const Invocation& inv, const std::vector<std::string>& descriptions) {
  // A lookup supplied in the environment, such as a test's, replaces getenv.
  const VariableLookup variable =
      env_.variable ? env_.variable : [](const char* name) { return std::getenv(name); };
  std::string error;
  std::optional<AdapterSetting> setting = configuredAdapter(variable, error);
  // A configuration error ends the run before any adapter is tried.
  if (!error.empty()) {
    err_ << "orvx: " << error << '\n';
    return kExitFailure;
  }
  if (setting) return openNamedAdapter(inv, setting->adapter, setting->source, descriptions);
  const auto hasAddress = env_.hasAddress ? env_.hasAddress : interfaceHasAddress;
  // With nothing configured, adapters are tried in the order adapterTryOrder builds from the
  // descriptions and their addresses.
  return initFirstWorking(adapterTryOrder(descriptions, hasAddress), descriptions);
}

// Tries the adapters in the order given, closing the library after each failure, and says
// which one it took: the user did not choose it.
int Tool::initFirstWorking(const std::vector<size_t>& order,
                           const std::vector<std::string>& descriptions) {
  std::vector<std::string> failures;
  for (size_t i : order) {
    // A stop request ends the search, and the failure list then holds only the adapters tried so
    // far.
    if (stopRequested()) break;
    int32_t count = 0;
    int16_t code = lib_->init(static_cast<uint16_t>(i), &count);
    // Success with zero devices counts as a failure here, so an adapter without a segment is
    // passed over for the next one.
    if (code == 0 && count > 0) {
      // Fills Session in member order: open, no task yet, the adapter, its description and the
      // device count.
      session_ = {true, false, static_cast<uint16_t>(i), descriptions[i], count};
      err_ << "orvx: using adapter " << i << " (" << descriptions[i]
           << "), the first with devices; choose one with --adapter or ORVX_ADAPTER\n";
      return kExitOk;
    }
    lib_->close();
    failures.push_back("adapter " + std::to_string(i) + " (" + descriptions[i] +
                       "): " + (code ? describeCode(code) : "no devices"));
  }
  err_ << "orvx: ORVX_Init failed on every adapter:\n";
  for (const std::string& line : failures) err_ << "orvx:   " << line << '\n';
  return kExitFailure;
}

bool Tool::startCyclic(const Invocation& inv) {
  // The flag is set before the call, so closeSession sends a stop even when the start fails.
  session_.taskStarted = true;
  return check("ORVX_StartDeviceOpTask",
               lib_->startDeviceOpTask(0, inv.periodMs, kLowWkcTolerance));
}

// Stops the cyclic task (the library ignores a stop without a successful start) and closes.
void Tool::closeSession() {
  if (session_.taskStarted) lib_->stopDeviceOpTask(0);
  if (session_.open) lib_->close();
  // The reset turns a second call into a no-op, which the destructor relies on after run has
  // already closed.
  session_ = {};
}

bool Tool::deviceRecord(uint32_t device, DeviceRecord& record) {
  // The record is cleared first, so a failed call leaves no data from an earlier device.
  record = {};
  return check("ORVX_GetDeviceInfo", lib_->getDeviceInfo(device, &record));
}

std::string Tool::deviceName(uint32_t device) {
  char name[ORVX_DEVICE_NAME_SIZE] = {};
  // A failed name call gives an empty name rather than an error message.
  if (lib_->getDeviceName(device, name) != 0) return {};
  std::string text = cString(name, sizeof(name));
  // Removes the trailing blanks that pad the fixed-size name; a name of only blanks becomes empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool Tool::deviceImage(uint32_t device, bool inputs, std::vector<uint8_t>& bytes) {
  size_t total = 0, offset = 0, length = 0;
  for (int32_t d = 0; d < session_.deviceCount; ++d) {
    DeviceRecord r;
    if (!deviceRecord(static_cast<uint32_t>(d), r)) return false;
    // The image counts whole bytes per device: bits / 8, nothing for a device under 8 bits.
    size_t size = (inputs ? r.inputBits : r.outputBits) / 8;
    // For example, inputs of 16, 4 and 8 bits give sizes 2, 0 and 1, a total of 3; device 2 then
    // has offset 2 and length 1. A device number past the count keeps length 0 and gets no bytes.
    if (static_cast<uint32_t>(d) == device) {
      offset = total;
      length = size;
    }
    total += size;
  }
  // Never hand the library a null buffer, even for an empty image.
  std::vector<uint8_t> image(std::max<size_t>(total, 1));
  // Inputs come from the TxPDO image and outputs from the RxPDO image, each read whole.
  auto read = inputs ? lib_->getTxPdoData : lib_->getRxPdoData;
  // The length passed is the real total, which is 0 for an empty image, while the buffer always
  // holds at least one byte.
  auto length32 = static_cast<uint32_t>(total);
  if (!check(inputs ? "ORVX_GetTxPDOData" : "ORVX_GetRxPDOData", read(image.data(), length32))) {
    return false;
  }
  bytes.assign(image.begin() + static_cast<long>(offset),
               image.begin() + static_cast<long>(offset + length));
  return true;
}

void Tool::waitMs(uint32_t ms) {
  while (ms > 0 && !stopRequested()) {
    // A 50 ms wait becomes sleeps of 20, 20 and 10 ms, with a stop check before each.
    uint32_t step = std::min(ms, kSleepStepMs);
    env_.sleepMs(step);
    ms -= step;
  }
}

bool Tool::stopRequested() const {
  // A null stop pointer means no stop is ever requested.
  return env_.stop && env_.stop->load(std::memory_order_relaxed);
}

}  // namespace orvx::cli
