/*
 * Picks the network adapter to open when the command line names none. configuredAdapter takes
 * ORVX_ADAPTER first; otherwise it uses the first config file from configFiles that can be opened,
 * and adapterLine reads that file's "adapter = NAME" line. Without a setting, adapterTryOrder
 * orders the listed adapter descriptions: it reduces each description to its interface name with
 * interfaceOf and asks a supplied predicate, such as interfaceHasAddress, whether that interface
 * carries an address. The environment lookup and the address check come in as functions rather
 * than being read directly.
 */
#include "adapter_choice.h"

#include <algorithm>
#include <fstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace orvx::cli {
namespace {

std::string trimmed(const std::string& text) {
  // A line of blanks only gives an empty string; otherwise the result runs from the first to the
  // last non-blank character, so "  eth0 \r" gives "eth0".
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of "adapter = NAME" in a config file; empty when the file has no such line.
std::string adapterLine(std::ifstream& in) {
  for (std::string line; std::getline(in, line);) {
    // Everything from '#' on is a comment, so "adapter = eth1  # lab" yields "eth1"; the first
    // matching line wins and later lines are not read.
    line = trimmed(line.substr(0, line.find('#')));
    const size_t equals = line.find('=');
    if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "adapter") {
      // A line "adapter =" yields an empty value, which the caller treats like a missing line.
      return trimmed(line.substr(equals + 1));
    }
  }
  return {};
}

bool isLinkLocal(const in6_addr& address) {
  // Matches fe80::/10: the first byte is 0xFE and the top two bits of the second byte are 10.
  return address.s6_addr[0] == 0xFE && (address.s6_addr[1] & 0xC0) == 0x80;
}

}  // namespace

std::vector<std::string> configFiles(const VariableLookup& variable) {
  std::vector<std::string> files;
  const char* config = variable("XDG_CONFIG_HOME");
  const char* home = variable("HOME");
  // XDG_CONFIG_HOME, when set and non-empty, replaces the HOME-based path rather than adding to
  // it; the system file always comes last.
  if (config != nullptr && *config != '\0') {
    files.push_back(std::string(config) + "/orvx/orvx.conf");
  } else if (home != nullptr && *home != '\0') {
    files.push_back(std::string(home) + "/.config/orvx/orvx.conf");
  }
  files.push_back("/etc/orvx/orvx.conf");
  return files;
}

std::optional<AdapterSetting> configuredAdapter(const VariableLookup& variable,
                                                std::string& error) {
  if (const char* named = variable("ORVX_ADAPTER"); named != nullptr && *named != '\0') {
    return AdapterSetting{named, "ORVX_ADAPTER"};
  }
  for (const std::string& file : configFiles(variable)) {
    std::ifstream in(file);
    // A file that cannot be opened is skipped, but the first one that opens decides: without an
    // adapter line it is an error, and later files are not consulted.
    if (!in) continue;
    std::string adapter = adapterLine(in);
    if (adapter.empty()) {
      error = file + ": no line 'adapter = NAME'";
      return std::nullopt;
    }
    return AdapterSetting{adapter, file};
  }
  // With no variable and no readable file, there is no setting and `error` is left untouched.
  return std::nullopt;
}

std::string interfaceOf(const std::string& description) {
  // Without " (" the search gives npos, and the whole description is returned.
  return description.substr(0, description.find(" ("));
}

std::vector<size_t> adapterTryOrder(const std::vector<std::string>& descriptions,
                                    const std::function<bool(const std::string&)>& hasAddress) {
  std::vector<size_t> order(descriptions.size());
  std::vector<bool> addressed(descriptions.size());
  for (size_t i = 0; i < descriptions.size(); ++i) {
    order[i] = i;
    addressed[i] = hasAddress(interfaceOf(descriptions[i]));
  }
  // The stable partition keeps list order inside each group; for example, addressed flags true,
  // false, true give the order 1, 0, 2.
  std::stable_partition(order.begin(), order.end(), [&](size_t i) { return !addressed[i]; });
  return order;
}

bool interfaceHasAddress(const std::string& interface) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  // The loop ends at the first entry for this interface that counts; once getifaddrs has
  // succeeded, the list is freed on every path.
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || interface != entry->ifa_name) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) found = true;
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_INET) found = true;
    if (entry->ifa_addr->sa_family == AF_INET6) {
      found = !isLinkLocal(reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
    }
  }
  freeifaddrs(list);
  return found;
}

}  // namespace orvx::cli
