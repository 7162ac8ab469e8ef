/*
 * Opens the Orvxlib shared library at run time and fills a LibraryTable with its functions, once
 * per loader. Every public accessor first calls loadOnce, which under the mutex fills each slot
 * with a stub and then, when a candidate opens, replaces the stubs with the symbols dlsym finds. A
 * table handed to the second constructor skips the file altogether. Stubs record the missing
 * function in one process-wide variable that failure() reads back.
 */
#include "library_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdlib>

#include "program_folder.h"

namespace orvx::app {
namespace {

// The exported name of the latest function found missing; a string literal, so a plain pointer.
std::atomic<const char*> lastMissing{nullptr};

void* openFirst(const std::vector<std::string>& candidates, std::string& error) {
  error = "cannot load " + std::string(kLibraryFileName) + ":";
  for (const std::string& name : candidates) {
    // RTLD_NOW binds all of the library's own references at open, so a file with unresolved
    // dependencies fails here and the next candidate is tried.
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = dlerror();
    error += "\n  " + (why ? std::string(why) : name);
  }
  return nullptr;
}

// Every function answers kLibraryUnavailable and notes its name, until resolve() finds it.
void fillWithStubs(LibraryTable& t) {
#define ORVX_STUB(member, name, type) \
  t.member = [](auto...) -> int16_t { \
    lastMissing.store(#name);         \
    return kLibraryUnavailable;       \
  };
  ORVX_LIBRARY_FUNCTIONS(ORVX_STUB)
#undef ORVX_STUB
}

template <typename Function>
void resolve(void* handle, const char* name, Function& slot) {
  // A null result keeps the stub in the slot.
  if (void* found = dlsym(handle, name)) slot = reinterpret_cast<Function>(found);
}

void resolveAll(void* handle, LibraryTable& t) {
#define ORVX_RESOLVE(member, name, type) resolve(handle, #name, t.member);
  ORVX_LIBRARY_FUNCTIONS(ORVX_RESOLVE)
#undef ORVX_RESOLVE
}

}  // namespace

LibraryLoader::LibraryLoader(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)) {}

// tried_ makes loadOnce return at once, so no file is opened; given_ makes opened() report true.
LibraryLoader::LibraryLoader(const LibraryTable& table) : tried_(true), given_(true) {
  fillWithStubs(table_);
#define ORVX_TAKE(member, name, type) \
  if (table.member) table_.member = table.member;
  ORVX_LIBRARY_FUNCTIONS(ORVX_TAKE)
#undef ORVX_TAKE
}

void LibraryLoader::loadOnce() {
  std::lock_guard lock(mutex_);
  if (tried_) return;
  // Set before the attempt, so a failed open is not retried on later calls.
  tried_ = true;
  fillWithStubs(table_);
  handle_ = openFirst(candidates_, openError_);
  if (handle_) {
    openError_.clear();
    resolveAll(handle_, table_);
  }
}

const LibraryTable& LibraryLoader::table() {
  loadOnce();
  return table_;
}

bool LibraryLoader::opened() {
  loadOnce();
  return handle_ != nullptr || given_;
}

std::string LibraryLoader::openError() {
  loadOnce();
  return openError_;
}

std::string LibraryLoader::path() {
  loadOnce();
  link_map* map = nullptr;
  if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

std::string LibraryLoader::failure() {
  if (!opened()) return openError();
  // lastMissing is shared by every loader and never cleared here, so this names the latest missing
  // function from any of them.
  const char* missing = lastMissing.load();
  if (!missing) return {};
  return std::string(kLibraryFileName) + " has no function " + missing;
}

std::vector<std::string> programCandidates() {
  // An empty $ORVX_LIBRARY counts as unset.
  if (const char* forced = std::getenv("ORVX_LIBRARY"); forced && *forced) return {forced};
  std::vector<std::string> list{kLibraryFileName};
  const std::string folder = programFolder();
  if (!folder.empty()) {
    list.push_back(folder + "/" + kLibraryFileName);
    // For an executable in /x/bin the candidates are the bare name, then /x/bin/libOrvxlib.so,
    // then /x/bin/../../lib/api/libOrvxlib.so.
    list.push_back(folder + "/../../lib/api/" + kLibraryFileName);
  }
  return list;
}

LibraryLoader& programLibrary() {
  // A function-local static: built on the first call, only once even when threads race, and its
  // table lives until the process ends.
  static LibraryLoader loader(programCandidates());
  return loader;
}

const LibraryTable* loadProgramLibrary(std::string& error) {
  LibraryLoader& library = programLibrary();
  const LibraryTable& table = library.table();
  if (library.opened()) return &table;
  error = library.openError();
  return nullptr;
}

}  // namespace orvx::app
