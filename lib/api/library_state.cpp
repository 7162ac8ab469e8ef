#include "api/library_state.h"

namespace orvx {

LibraryState::LibraryState() {
  firstAxis.fill(kNoAxis);
}

LibraryState& libraryState() {
  // Never destroyed: a program may end without ORVX_Close while the supervision thread or a
  // cycle tick still reads this state.
  static LibraryState* state = new LibraryState();
  return *state;
}

}  // namespace orvx
