/*
 * Keeps the one LinkProvider the port uses, made lazily as the libpcap provider and read or
 * replaced under a mutex; linkProvider hands out a copy.
 */
#include "master/frame_link.h"

#include <mutex>

namespace orvx {
namespace {

std::mutex providerLock;
LinkProvider& currentProvider() {
  static LinkProvider provider = pcapLinkProvider();
  return provider;
}

}  // namespace

LinkProvider linkProvider() {
  std::lock_guard<std::mutex> lock(providerLock);
  return currentProvider();
}

void setLinkProvider(LinkProvider provider) {
  std::lock_guard<std::mutex> lock(providerLock);
  if (!provider.listAdapters || !provider.open) provider = pcapLinkProvider();
  currentProvider() = std::move(provider);
}

}  // namespace orvx
