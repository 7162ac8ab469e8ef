// The work of orvx: runs one parsed command against the library and writes its results to the
// streams it is handed. The library comes from a LibrarySource, so tests can hand it a table of
// their own; the tool calls it only from the thread that calls run().
#pragma once

#include "command_line.h"
#include "library_table.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace orvx::cli {

using app::LibraryTable;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the library (or the segment) reported a failure
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Time and interruption as the tool sees them.
struct Environment {
  std::function<void(uint32_t)> sleepMs;
  std::function<int64_t()> nowMs;           // a monotonic clock in milliseconds
  const std::atomic<bool>* stop = nullptr;  // set when the user asks the tool to stop (Ctrl-C)
  // The error stream is a terminal: a progress bar is redrawn in place; otherwise it is written
  // as a line at every tenth of the transfer.
  bool redrawProgress = false;
};

// Real sleeps and the steady clock; `stop` may be null.
Environment systemEnvironment(const std::atomic<bool>* stop);

// Gives the library's function table, or nullptr with the reason in `error`.
using LibrarySource = std::function<const LibraryTable*(std::string& error)>;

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
  int initFirstWorking(const std::vector<std::string>& descriptions);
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
