// The about windows' check that the files the program depends on are there and carry version
// information: the library file the program loads, and the packet-capture library that the
// library in turn needs to reach an adapter.
#pragma once

#include <string>
#include <string_view>

#include "library_loader.h"

namespace orvx::app {

struct Presence {
  bool found = false;
  std::string path;     // the file checked, when one was found
  std::string version;  // its version text
};

// The Orvxlib file `library` loads, with the version its note carries; not found when it cannot
// be loaded or carries no version.
Presence orvxLibraryPresence(LibraryLoader& library);

// The packet-capture library as the dynamic loader finds it (Debian's "libpcap.so.0.8"), with
// the version its real file name carries; not found when there is none or it names no version.
Presence captureLibraryPresence();

// The version in a shared library's file name: what follows ".so." ("libpcap.so.1.10.3" gives
// "1.10.3"), when it is made of digits and points; empty otherwise.
std::string versionInLibraryName(std::string_view fileName);

}  // namespace orvx::app
