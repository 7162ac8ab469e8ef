/*
 * Builds the process-wide Library from a clock, master and SDO transport, closing it on
 * destruction.
 */
#include "api/library.h"

#include "api/library_api.h"

namespace orvx {

Library::Library(Clock& clock) : clock(clock), master(clock, this), sdo(masterSdoTransport()) {}

Library::~Library() {
  closeLibrary(*this);
}

Library& processLibrary() {
  static Library* library = new Library();
  return *library;
}

}  // namespace orvx
