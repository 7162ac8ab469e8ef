#include "api/library_state.h"

namespace orvx {

LibraryState::LibraryState() {
  firstAxis.fill(kNoAxis);
}

LibraryState& libraryState() {
  static LibraryState state;
  return state;
}

}  // namespace orvx
