// Loading libOrvxlib.so by name at run time, as every program does: one way for all of them.
#pragma once

#include "library_table.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvx::app {

inline constexpr const char* kLibraryFileName = "libOrvxlib.so";
// What a call answers when it could not reach the library because the file or the function is
// missing. The library itself never returns it.
inline constexpr int16_t kLibraryUnavailable = -1;

class LibraryLoader {
 public:
  // Looks for the library at each candidate in turn; a name without '/' goes through the
  // dynamic loader's own search (LD_LIBRARY_PATH, ld.so.cache).
  explicit LibraryLoader(std::vector<std::string> candidates);
  // A loader that opens no file and serves the functions of `table` (a program's tests); those
  // it leaves null answer kLibraryUnavailable.
  explicit LibraryLoader(const LibraryTable& table);
  // The library stays loaded for the life of the process: its threads may still run.
  ~LibraryLoader() = default;
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  // The function table, filled at the first call. A function the library lacks (every function
  // when the file could not be opened) answers kLibraryUnavailable and does nothing else.
  const LibraryTable& table();
  // Whether the file was opened; when not, why ("cannot load libOrvxlib.so:" and what was
  // tried). Both load the library first.
  bool opened();
  std::string openError();
  // The file the library was loaded from; empty when it was not loaded.
  std::string path();
  // Why the latest call that answered kLibraryUnavailable could not be made.
  std::string failure();

 private:
  void loadOnce();

  std::vector<std::string> candidates_;
  std::mutex mutex_;
  bool tried_ = false;
  bool given_ = false;  // the table was handed in
  void* handle_ = nullptr;
  std::string openError_;
  LibraryTable table_;
};

// Where a program looks for the library:
//   1. $ORVX_LIBRARY, when set: that file and nothing else (tests, or a particular build);
//   2. "libOrvxlib.so" through the dynamic loader's own search;
//   3. beside the executable, then $ORIGIN/../../lib/api/libOrvxlib.so (the build tree).
std::vector<std::string> programCandidates();

// The library of this program, looked for at programCandidates().
LibraryLoader& programLibrary();

// The program library's table, or nullptr with the reason in `error` when the file could not be
// opened (for programs that stop at once without it).
const LibraryTable* loadProgramLibrary(std::string& error);

}  // namespace orvx::app
