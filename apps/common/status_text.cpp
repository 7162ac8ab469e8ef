/*
 * Builds status messages for display: signedNumberText puts a blank or minus sign before the
 * number, and withLibraryFailure adds the loader's failure reason on its own line when the library
 * could not be reached.
 */
#include "status_text.h"

namespace orvx::app {

std::string signedNumberText(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string withLibraryFailure(std::string text, int16_t status, LibraryLoader& library) {
  if (status == kLibraryUnavailable) text += "\n" + library.failure();
  return text;
}

std::string statusMessage(const std::string& message, int16_t status, LibraryLoader& library) {
  return withLibraryFailure(message + signedNumberText(status), status, library);
}

}  // namespace orvx::app
