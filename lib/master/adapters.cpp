/*
 * Turns the link provider's adapter list into fixed-size entries, cutting names and descriptions
 * to fit kAdapterTextSize.
 */
#include "master/adapters.h"

#include <cstdio>

#include "master/frame_link.h"

namespace orvx {
namespace {

void copyText(char (&destination)[kAdapterTextSize], const std::string& text) {
  // snprintf truncates longer text and always terminates it, so a 200-character name keeps its
  // first 127.
  std::snprintf(destination, sizeof destination, "%s", text.c_str());
}

}  // namespace

bool findAdapters(std::vector<AdapterEntry>& adapters) {
  std::vector<AdapterInfo> found;
  // Cleared first, so a failure leaves the list empty.
  adapters.clear();
  if (!linkProvider().listAdapters(found) || found.empty()) return false;
  for (const AdapterInfo& info : found) {
    AdapterEntry entry{};
    copyText(entry.name, info.name);
    copyText(entry.description, info.description);
    adapters.push_back(entry);
  }
  return true;
}

}  // namespace orvx
