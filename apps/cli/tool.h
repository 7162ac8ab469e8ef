// The work of orvx: runs one parsed command against the library and writes its results to the
// streams it is handed. The library comes from a LibrarySource, so tests can hand it a table of
// their own; the tool calls it only from the thread that calls run().
#pragma once

#include "command_line.h"
#include "library_table.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvx::cli {

using app::LibraryTable;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the library (or the segment) reported a failure
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Short cycles in a row the cyclic task tolerates before it reports a bus fault; the utility
// uses the same figure.
inline constexpr uint32_t kLowWkcTolerance = 100;

// Time and interruption as the tool sees them.
struct Environment {
  std::function<void(uint32_t)> sleepMs;
  std::function<int64_t()> nowMs;           // a monotonic clock in milliseconds
  const std::atomic<bool>* stop = nullptr;  // set when the user asks the tool to stop (Ctrl-C)
  // The error stream is a terminal: a progress bar is redrawn in place; otherwise it is written
  // as a line at every tenth of the transfer.
  bool redrawProgress = false;
  // An environment variable, or null; unset: the process's own environment.
  std::function<const char*(const char*)> variable;
  // Whether an interface carries an IPv4 or a global IPv6 address (or is a loopback); unset:
  // asks the system.
  std::function<bool(const std::string& interface)> hasAddress;
};

// Real sleeps and the steady clock; `stop` may be null.
Environment systemEnvironment(const std::atomic<bool>* stop);

// Gives the library's function table, or nullptr with the reason in `error`.
using LibrarySource = std::function<const LibraryTable*(std::string& error)>;

// A device's AL state as states reads it.
struct DeviceState {
  uint32_t device = 0;
  std::string name;
  int16_t readCode = 0;  // result of ORVXS_GetDeviceState
  uint16_t alStatus = 0;
  uint16_t alStatusCode = 0;
};

// The port counters of one controller as registers 0x0300-0x0313 lay them out.
struct ErrorCounters {
  std::array<uint8_t, 4> invalidFrames{};  // 0x0300 + 2n
  std::array<uint8_t, 4> rxErrors{};       // 0x0301 + 2n
  std::array<uint8_t, 4> forwarded{};      // 0x0308 + n
  uint8_t processingUnit = 0;              // 0x030C
  uint8_t pdi = 0;                         // 0x030D
  std::array<uint8_t, 4> lostLinks{};      // 0x0310 + n
};

// One device's figures for diag.
struct DeviceDiagnosis {
  uint32_t device = 0;
  std::string name;
  std::string link;     // "ok", "lost" (the supervision misses it) or "no answer"
  uint32_t losses = 0;  // how often the supervision found it gone
  int32_t workingCounterShare = 0;
  bool countersRead = false;
  ErrorCounters counters;
};

// A device as the scan linked it into the segment, for graph.
struct GraphNode {
  uint32_t device = 0;
  std::string name;
  OrvxsLinkInfo link{};
};

class Tool {
 public:
  Tool(LibrarySource source, std::ostream& out, std::ostream& err, Environment environment);
  ~Tool();
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  // Runs the command line: help, a usage error (2) or the command (0 or 1). The segment is
  // closed again before it returns.
  int run(const ParseResult& parsed);

 private:
  // The segment as this run opened it.
  struct Session {
    bool open = false;
    bool taskStarted = false;
    uint16_t adapter = 0;
    std::string description;
    int32_t deviceCount = 0;
  };

  int dispatch(const Invocation& inv);
  int usageError(Command command, const std::string& message);

  // Library access; each reports its own failure on the error stream.
  bool loadLibrary();
  bool check(const char* function, int16_t code);
  int listAdapters(std::vector<std::string>& descriptions);
  int openSegment(const Invocation& inv);
  bool initOn(uint16_t adapter, const std::vector<std::string>& descriptions);
  int initFirstWorking(const std::vector<size_t>& order,
                       const std::vector<std::string>& descriptions);
  bool startCyclic(const Invocation& inv);
  void closeSession();
  bool deviceRecord(uint32_t device, DeviceRecord& record);
  std::string deviceName(uint32_t device);
  // Reads the whole output (or input) image and copies out the device's part.
  bool deviceImage(uint32_t device, bool inputs, std::vector<uint8_t>& bytes);
  void waitMs(uint32_t ms);
  bool stopRequested() const;

  // Commands.
  int adapters(const Invocation& inv);
  int scan(const Invocation& inv);
  int info(const Invocation& inv);
  int sdoRead(const Invocation& inv);
  int sdoWrite(const Invocation& inv);
  int pdo(const Invocation& inv);
  int digitalIn(const Invocation& inv);
  int digitalOut(const Invocation& inv);
  int analogIn(const Invocation& inv);
  int analogOut(const Invocation& inv);
  int watch(const Invocation& inv);
  int siiRead(const Invocation& inv);
  int siiWrite(const Invocation& inv);
  int alias(const Invocation& inv);
  int firmware(const Invocation& inv);

  // Reports a failed EEPROM or firmware function with what it means for the device and, for a
  // word that did not take, which word it was.
  void explainFailure(const Invocation& inv, const char* function, int16_t code);
  int32_t failedWord(uint32_t device);
  static void onProgress(uint32_t done, uint32_t total, void* tool);
  void showProgress(uint32_t done, uint32_t total);
  struct Progress {
    int64_t startMs = 0;      // when the download was asked for
    int64_t firstAckMs = -1;  // the rate counts from the first acknowledge (the file's request)
    int64_t drawnMs = 0;
    int tenth = -1;  // the last tenth written as a line
    bool drawn = false;
  };
  Progress progress_;
  int encoder(const Invocation& inv);
  int axis(const Invocation& inv);
  int states(const Invocation& inv);
  int objectDictionary(const Invocation& inv);
  int registerRead(const Invocation& inv);
  int registerWrite(const Invocation& inv);
  int diagnose(const Invocation& inv);
  int graph(const Invocation& inv);
  int capture(const Invocation& inv);

  bool reachState(const Invocation& inv);
  bool startTolerant(const Invocation& inv);
  std::vector<DeviceState> deviceStates();
  void printStatesJson(uint16_t requested, const std::vector<DeviceState>& devices, size_t missing);
  void printStatesText(uint16_t requested, const std::vector<DeviceState>& devices, size_t missing);
  DeviceDiagnosis diagnoseDevice(uint32_t device);
  void printDiagnosisJson(const OrvxsCycleFigures& cycle,
                          const std::vector<DeviceDiagnosis>& devices,
                          const std::vector<std::string>& errors);
  void printDiagnosisText(const OrvxsCycleFigures& cycle,
                          const std::vector<DeviceDiagnosis>& devices,
                          const std::vector<std::string>& errors);

  // SDO commands: the object asked for, with a name looked up in the device's dictionary.
  bool sdoTarget(const Invocation& inv, Invocation& target);
  bool resolveObjectName(const Invocation& inv, uint16_t& index, uint8_t& subIndex);
  void reportAbort(const char* function, int16_t code, int32_t abort);
  void printSdoJson(const Invocation& target, std::string_view access, int32_t value);
  // The object dictionary: one object with the entries that describe themselves.
  struct DictionaryObject {
    uint16_t index = 0;
    OrvxsObjectInfo info{};
    std::vector<std::pair<uint8_t, OrvxsEntryInfo>> entries;
  };
  // Reports a failed SDO information function; true when `code` is a failure.
  bool dictionaryFailed(const char* function, int16_t code, int32_t errorCode);
  bool objectIndexes(uint32_t device, std::vector<uint16_t>& indexes);
  bool describeObject(uint32_t device, uint16_t index, DictionaryObject& object);
  void printDictionaryJson(uint32_t device, const std::vector<DictionaryObject>& objects);
  bool gatherTopology(std::vector<GraphNode>& nodes);
  // The library's text for an AL status code or SDO abort code (ORVXS_AL_STATUS_CODE, ...).
  std::string codeText(int32_t kind, uint32_t code);
  // The adapter the user did not name: from ORVX_ADAPTER, the config file, or the first
  // adapter without an IP address that has devices; says on the error stream which it was.
  int openDefaultAdapter(const Invocation& inv, const std::vector<std::string>& descriptions);
  int openNamedAdapter(const Invocation& inv, const std::string& adapter, const std::string& source,
                       const std::vector<std::string>& descriptions);

  struct ScanRow {
    uint32_t device = 0;
    DeviceRecord record{};
    std::string name;
    int32_t inputBytes = 0;
    int32_t outputBytes = 0;
  };
  void printScanText(const std::vector<ScanRow>& rows, int32_t state);
  void printScanJson(const std::vector<ScanRow>& rows, int32_t state, int32_t responding);

  struct DeviceInfo;
  bool gatherInfo(const Invocation& inv, DeviceInfo& info);
  void printInfoText(const DeviceInfo& info);
  void printInfoJson(const DeviceInfo& info);

  LibrarySource source_;
  std::ostream& out_;
  std::ostream& err_;
  Environment env_;
  const LibraryTable* lib_ = nullptr;
  Session session_;
};

}  // namespace orvx::cli
