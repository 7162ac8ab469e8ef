// Capture of the library's traffic: while a capture file is set, the link provider wraps every
// adapter it opens in a capturing link.
#include <mutex>
#include <optional>

#include "api/return_codes.h"
#include "api/service_api.h"
#include "master/capture_link.h"

namespace orvx {
namespace {

std::mutex captureLock;
// The provider in use before capturing began, given back when it ends.
std::optional<LinkProvider>& uncapturedProvider() {
  static std::optional<LinkProvider> provider;
  return provider;
}

}  // namespace

int16_t setCaptureFile(const char* path) {
  const std::lock_guard guard(captureLock);
  std::optional<LinkProvider>& uncaptured = uncapturedProvider();
  if (path == nullptr) {
    if (uncaptured) setLinkProvider(*uncaptured);
    uncaptured.reset();
    return status(ReturnCode::Ok);
  }
  std::shared_ptr<PcapWriter> writer = PcapWriter::create(path);
  if (!writer) return status(ReturnCode::InvalidArgument);
  if (!uncaptured) uncaptured = linkProvider();
  setLinkProvider(captureProvider(*uncaptured, std::move(writer)));
  return status(ReturnCode::Ok);
}

}  // namespace orvx
